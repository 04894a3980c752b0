// Listing of the intermediate code: one line per record, a control record
// together with its extension records. Every word is printed as its low 32
// bits taken as a signed number, so both programs print the same text for
// the same code (built-in addresses aside).
#include <stdio.h>

#include "interp.h"

namespace {

int low32(Word w) { return (int)(int32_t)(uint32_t)(uintptr_t)w; }

// Listing name of a record: the subcode's for a control record, else the
// opcode's; a blank name for numbers that have none.
const char* recordName(Word op, Word sub) {
  Word index = op == OP_CTL ? sub : op + IR_NAME_OP_BASE;
  bool named = op == OP_CTL ? sub >= 0 && sub < IR_SUB_COUNT
                            : index > IR_NAME_OP_BASE && index < IR_NAME_COUNT;
  return irNames[named ? index : (Word)IR_NAME_OP_BASE];  // the control op's entry is blank
}

// "%02d:%s " then w1 to w4.
void dumpOpRecord(const IrRecord* r) {
  printf("%02d:%s ", low32(r->op), recordName(r->op, 0));
  printf("%d %d %d %d \n", low32(r->w1), low32(r->w2), low32(r->w3), low32(r->w4));
}

// "00 %d %02d:%s " then w3, w4 and every word of the extension records.
// Returns the number of records the line covered.
Word dumpControlRecord(const IrRecord* r, const IrRecord* end) {
  Word ext = r->w1;
  if (ext < 0 || ext > end - r - 1) ext = end - r - 1;  // never read past the code
  printf("00 %d %02d:%s ", low32(r->w1), low32(r->w2), recordName(OP_CTL, r->w2));
  printf("%d %d ", low32(r->w3), low32(r->w4));
  for (Word e = 1; e <= ext; e++) {
    const IrRecord* x = r + e;
    printf("%d %d %d %d %d ", low32(x->op), low32(x->w1), low32(x->w2), low32(x->w3), low32(x->w4));
  }
  printf("\n");
  return 1 + ext;
}

}  // namespace

void dumpIr() {
  const IrRecord* end = irEnd();
  for (const IrRecord* r = irBegin(); r < end;) {
    if (r->op == OP_CTL) {
      r += dumpControlRecord(r, end);
    } else {
      dumpOpRecord(r);
      r++;
    }
  }
}
