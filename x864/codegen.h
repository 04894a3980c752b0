// Native code generation and finishing: the state shared between the
// expansion of the intermediate code (codegen.cpp) and the steps that finish
// the instruction list (finish.cpp), one function per step, which the unit
// tests also call one at a time.
//
// One compilation goes (AEs_X864_compile in compile.cpp, the only place that
// knows the order): expansion into X864Insn records (templates), the
// peephole pass, frame slots by use count, the transfers between the
// variables' cells and their slots or registers in the prologue and the
// epilogue, the frame patch, branch relaxation, the final pass into
// codeArea, the label fix-ups, and finally running or listing the code.
// Neither codegen.cpp nor finish.cpp calls into the other.
#pragma once
#include "../runtime/runtime.h"
#include "records.h"
#include "x864_internal.h"

extern uint8_t condCode;
// Uses of each token in the instruction records: useCountRows entries, one
// per token of the table at set-up.
extern int32_t* useCount;
extern Word useCountRows;
// Sizes useCount to `rows` tokens, all 0.
void x864ClearUseCounts(Word rows);

// ---- codegen.cpp ---------------------------------------------------------
// Sets up the context for code mode `mode` (1-3) from optmode; sizes useCount
// to the token table and clears it; entIndex and retIndex start at -1 (no prologue, no epilogue).
void x864Setup(X864Context* c, int mode);
// Steps 1-4: expands the whole intermediate code into c->insns.
void x864ExpandIr(X864Context* c, IrRecord* first, IrRecord* end);
X864Insn* AEs_X864_putCopy(X864Context* c, X864Insn* pos, Word d, Word s);
// Inserts, after the prologue's frame records and before the epilogue's stack
// adjustment, the loads of every variable with a frame slot or a register
// from its tokenValue cell and the stores back. Runs after the slots are
// assigned so that use counts and slot order never see these records.
// Afterwards every label's labelAt is its marker's index again. Returns the
// index of the first record after the loads (0 without a prologue).
Word x864AddCellTransfers(X864Context* c, int tokenLimit);

// Describes the place of outgoing argument j in token 0's VarInfo.
void x864SetArgumentPlace(X864Context* c, Word j);
// The arguments of call record r (at most `most`) into their places.
X864Insn* x864PutArguments(X864Context* c, X864Insn* pos, const IrRecord* r, Word most);

// ---- functions.cpp (the script's functions) --------------------------------
// Gives every function its frame and its locals their slots in it, from the
// current intermediate code; x864Setup calls it.
void x864PlaceLocals(X864Context* c);
// Records the entry of function r->w3 (a Func record) may write beyond
// those of any other record.
Word x864FunctionEntryRecords(const IrRecord* r);
// Func: the frame, the parameters, the declared locals at 0.
X864Insn* x864PutFunctionEntry(X864Context* c, X864Insn* pos, const IrRecord* r);
// FRet: the value in rax, the frame dropped, ret.
X864Insn* x864PutFunctionReturn(X864Context* c, X864Insn* pos, const IrRecord* r);
// Call: the arguments in their places, the call, the result stored.
X864Insn* x864PutScriptCall(X864Context* c, X864Insn* pos, const IrRecord* r);

// Calls the generated code on the stack reserved for programs with
// functions; false (nothing called) when it cannot be reserved.
bool x864RunOnDeepStack(void (*code)());

// ---- stopmap.cpp ---------------------------------------------------------
// Notes where each of the n transferred tokens lives while the code runs
// (its frame slot or register, as its descriptor now says), for a run that
// is stopped before its epilogue has stored the values back.
void x864NoteHomes(X864Context* c, const int* tokens, int n);
// Records [first, end) come from one step of the program (an intermediate
// record, one instruction of the optimizing tier): a stop may come before
// the first, not between them, where a home can hold half a value.
void x864MarkInside(X864Insn* first, X864Insn* end);
// After the final pass (record lengths fixed, len bytes at codeArea): the
// description of the code for the guarded run. The body runs from record
// bodyIndex up to and including the epilogue's stack release.
// Ctrl-C stops it only at the start of a record not marked inside a step.
const RunCode* x864StopMap(X864Context* c, Word bodyIndex, Word len);

// ---- finish.cpp ----------------------------------------------------------
inline X864Insn* insnBegin(X864Context* c) { return (X864Insn*)c->insns.data; }
inline Word insnCount(const X864Context* c) { return c->insns.len / (Word)sizeof(X864Insn); }
inline X864Insn* insnEnd(X864Context* c) { return insnBegin(c) + insnCount(c); }

// Step 5: peephole passes until nothing more is deleted; returns the number
// of deleted records.
int x864Peephole(X864Insn* first, X864Insn* end);
// Step 6: counts operand uses, gives the memory variables frame slots by
// count (listing them when `list`), re-points the operands at the slots and
// returns the number of slots. Tokens from tokenLimit on are never slots.
int x864AssignSlots(X864Context* c, int tokenLimit, bool frameFlag, bool list);
// Step 7: sub rsp / add rsp get n, lea rbp gets f (odd f: no lea). A
// prologue or epilogue record that is missing (index -1) is skipped.
void AEs_X864_setFrame(X864Context* c, Word n, Word f);
// The byte offset of every record under the current long lengths:
// offsets[i] is the length of records 0..i-1, for i up to the count. The
// array is aMalloc'd, *bytes long. Here, not in one of the finishing steps
// that ask for it (align.cpp, stopmap.cpp, finish.cpp), so that none of
// them calls another for it.
inline Word* x864RecordOffsets(X864Context* c, Word* bytes) {
  Word n = insnCount(c);
  *bytes = (n + 1) * (Word)sizeof(Word);
  Word* prefix = (Word*)aMalloc(*bytes);
  prefix[0] = 0;
  for (Word i = 0; i < n; i++) prefix[i + 1] = prefix[i] + insnBegin(c)[i].maxLen;
  return prefix;
}
// Step 8: settles branch lengths by iteration.
void x864Relax(X864Context* c);
// Sum of maxLen over the whole list: the most the final pass can write.
Word x864MaxCodeLength(X864Context* c);
// Step 9: encodes every record into out with the long estimate, fixing each
// record's length; makes c->ap. Returns the number of bytes.
Word x864FinalPass(X864Context* c, uint8_t* out, Word room);
// Step 10: writes every label displacement recorded in c->ap, frees c->ap.
void AEs_X864_putBin1(X864Context* c);
// A branch whose label has no marker record in the list; null if none.
const X864Insn* x864UndefinedBranch(X864Context* c);
// Before relaxation: false, with "undefined label : " and the label printed,
// when a branch has no label to reach.
bool x864LabelsDefined(X864Context* c);
// After relaxation: false, with the reason printed, when the longest code
// the list can make does not fit the code area or the area cannot be made
// writable; true leaves the area writable for the final pass.
bool x864CodeFits(X864Context* c);
// Step 11: lists the len bytes at codeArea, or runs them under the guarded
// run with `map` when the code mode is the host's, as codedump says.
void x864RunOrList(int mode, Word len, const RunCode* map);

// The entry of built-in `entry` that code mode `mode` calls: the
// Microsoft-convention twin in mode 2, the host entry otherwise.
Word x864CallTarget(int mode, Word entry);

// ---- align.cpp -------------------------------------------------------------
// Step 8 for a list with loop padding groups (c->pads): branch relaxation
// with each group given the length that aligns the loop header after it.
void x864AlignLoops(X864Context* c);
// A conditional branch or tier jump (EXT_JMP_NEAREST) to a label whose code
// is only a tier jump goes to that jump's label instead; jumps of the
// default tier are left as they are, so its code does not change.
void x864ThreadJumps(X864Context* c);
