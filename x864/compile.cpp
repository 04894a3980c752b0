// The native back end's step order, written once. A compilation is set up
// and expanded into instruction records, redundant loads and stores go, the
// memory variables get frame slots, the cell transfers are spliced into the
// prologue and the epilogue, the frame size is patched in, branch lengths
// are settled, the final pass writes the bytes into codeArea, the fix-ups
// write the label displacements, and the code runs or is listed.
//
// The steps themselves live in codegen.cpp (set-up, expansion, transfers)
// and finish.cpp (everything else), which do not call each other. A tier
// that makes the list itself (records.h) hands it to x864Settle and
// x864Finish, the same steps from relaxation on.
#include <stdio.h>

#include "codegen.h"

namespace {

// Steps 1 to 7: set-up, expansion, peephole, frame slots, cell transfers and
// the frame patch. The index of the first record after the prologue's loads.
Word makeFramedList(X864Context* c, int mode) {
  x864Setup(c, mode);
  x864ExpandIr(c, irBegin(), irEnd());
  const X864ModeInfo& m = x864Modes[c->modeIndex];
  // A program with functions addresses the globals' slots from rbp, which
  // stays put while rsp moves with the calls.
  bool frameFlag = (uint8_t)optmode != 0 || functionCount() > 0;
  int tokenLimit = tokenCount < varCount() ? tokenCount : varCount();
  x864Peephole(insnBegin(c), insnEnd(c));
  int slots = x864AssignSlots(c, tokenLimit, frameFlag, codedump == 1);
  Word body = x864AddCellTransfers(c, tokenLimit);
  AEs_X864_setFrame(c, x864FrameSize(slots, m.wordSize), frameFlag ? (m.wordSize + 4) * 32 : -1);
  if (codedump == 1) x864ListSlotCount(slots);
  return body;
}

// Steps from the size check on; the records are freed, the context stays.
int finishList(X864Context* c, Word body) {
  if (!x864CodeFits(c)) {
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

}  // namespace

int AEs_X864_compile() {
  if (codemode < 1 || codemode > 3) return 0;
  X864Context c;
  Word body = makeFramedList(&c, codemode);
  if (!x864LabelsDefined(&c)) {
    GrowBuf_free(&c.insns);
    return 1;
  }
  x864Settle(&c);
  return finishList(&c, body);
}

bool x864Settle(X864Context* c) {
  x864ThreadJumps(c);
  if (c->pads.data)
    x864AlignLoops(c);
  else
    x864Relax(c);
  return x864MaxCodeLength(c) <= CODE_AREA_SIZE - X864_MAX_RECORD_BYTES;
}

int x864Finish(X864Context* c, Word body) {
  int failed = finishList(c, body);
  x864CloseList(c);
  return failed;
}
