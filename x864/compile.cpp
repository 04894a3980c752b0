// The native back end's step order, written once. A compilation is set up
// and expanded into instruction records, redundant loads and stores go, the
// memory variables get frame slots, the cell transfers are spliced into the
// prologue and the epilogue, the frame size is patched in, branch lengths
// are settled, the final pass writes the bytes into codeArea, the fix-ups
// write the label displacements, and the code runs or is listed.
//
// The steps themselves live in codegen.cpp (set-up, expansion, transfers)
// and finish.cpp (everything else), which do not call each other. A tier
// registered in x864TierHook may make the framed list itself; every
// compilation it declines takes the default steps.
#include <stdio.h>

#include "codegen.h"

bool (*x864TierHook)(X864Context* c, int mode, Word* bodyIndex) = nullptr;

namespace {

// Steps 1 to 7: set-up, expansion, peephole, frame slots, cell transfers and
// the frame patch. The index of the first record after the prologue's loads.
Word makeFramedList(X864Context* c, int mode) {
  x864Setup(c, mode);
  x864ExpandIr(c, irBegin(), irEnd());
  const X864ModeInfo& m = x864Modes[c->modeIndex];
  bool frameFlag = (uint8_t)optmode != 0;
  int tokenLimit = tokenCount < varCount() ? tokenCount : varCount();
  x864Peephole(insnBegin(c), insnEnd(c));
  int slots = x864AssignSlots(c, tokenLimit, frameFlag, codedump == 1);
  Word body = x864AddCellTransfers(c, tokenLimit);
  AEs_X864_setFrame(c, x864FrameSize(slots, m.wordSize), frameFlag ? (m.wordSize + 4) * 32 : -1);
  if (codedump == 1) printf("x864_optimize=%d\n", slots);
  return body;
}

}  // namespace

int AEs_X864_compile() {
  if (codemode < 1 || codemode > 3) return 0;
  X864Context c;
  Word body = 0;
  if (!x864TierHook || !x864TierHook(&c, codemode, &body)) body = makeFramedList(&c, codemode);
  return x864Complete(&c, body);
}

int x864Complete(X864Context* c, Word body) {
  bool fits = x864LabelsDefined(c);
  if (fits) x864Relax(c);
  if (!fits || !x864CodeFits(c)) {
    GrowBuf_free(&c->insns);
    return 1;
  }
  Word len = x864FinalPass(c, codeArea, CODE_AREA_SIZE);
  AEs_X864_putBin1(c);
  const RunCode* map = x864StopMap(c, body, len);
  GrowBuf_free(&c->insns);
  x864RunOrList(c->modeIndex + 1, len, map);
  return 0;
}
