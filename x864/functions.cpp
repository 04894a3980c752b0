// Native code of the script's functions: each function is a routine of its
// own, called with the code mode's own convention (cdecl arguments on the
// stack; the first four in rcx, rdx, r8, r9 with the home area above the
// return address; the first six in rdi, rsi, rdx, rcx, r8, r9) and
// returning its value in rax.
//
// A function's frame, from rsp up: its outgoing argument area (as large as
// its calls need; the Microsoft convention's home area whenever it calls),
// one slot per local (parameters first), padding that keeps rsp 16-byte
// aligned in the body, then the return address and the caller's outgoing
// area with the stack arguments. The entry makes the frame, copies the
// arguments into the parameters' slots and sets the declared locals to 0;
// every return loads rax, drops the frame and returns. The locals'
// descriptors are rsp slots of the function's frame, set before anything
// is expanded, so the body's code addresses them like any operand and the
// slot assignment and the cell transfers never see them.
//
// A program with functions runs on a stack of its own, as deep as 100,000
// calls of functions with many locals need (the process's own stack is
// often only 8 MiB): the area is reserved once, its pages are only taken
// when touched, and the lowest page stays inaccessible, so that running off
// it is a memory fault like any other. Every way out of the code other than
// its return is a jump from a signal handler (on the signal stack) back to
// the guarded run, which needs nothing from the stack left behind.
//
// The globals keep their homes in the main code's frame, which a program
// with functions addresses from rbp (rbp never changes while the code
// runs), and in their registers, so the functions' code reaches them where
// the main code does, and a run stopped inside a function finds them there.
//
// This file and codegen.cpp call each other, and that is the stage's own
// shape: codegen.cpp's dispatch hands the records of functions (entry, call,
// return) to the builders here, which place a call's arguments and a
// return's value with codegen.cpp's own builders, the ones that built-in
// calls and copies use, so that both kinds of call keep one convention.
#include <sys/mman.h>

#include "codegen.h"

namespace {

struct NativeFrame {
  Word bytes;     // what the entry subtracts from rsp
  Word outWords;  // outgoing argument area
};
NativeFrame frames[MAX_FUNCTIONS];

const X864ModeInfo& modeOf(const X864Context* c) { return x864Modes[c->modeIndex]; }

// The most arguments any call among the records of each function passes,
// -1 for a function that calls nothing.
void countArguments(Word* most) {
  for (int k = 0; k < MAX_FUNCTIONS; k++) most[k] = -1;
  Word k = -1;
  IrRecord* end = irEnd();
  for (IrRecord* r = irBegin(); r < end; r += r->op == OP_CTL ? 1 + (r->w1 > 0 ? r->w1 : 0) : 1) {
    if (r->op != OP_CTL) continue;
    if (r->w2 == SUB_FUNC) k = r->w3;
    if (!isCallSub(r->w2) || k < 0 || k >= MAX_FUNCTIONS || r->w1 < 1) continue;
    Word n = ((const Word*)(r + 1))[0];
    if (n > most[k]) most[k] = n;
  }
}

X864Insn* put(X864Context* c, X864Insn* pos, X864TemplateId id, Word p0 = 0, Word p1 = 0) {
  return x864PutTemplate(c->vars, c->modeIndex, pos, id, p0, p1);
}

// Describes incoming argument j of function k in token 0's VarInfo: its
// register, or its word in the caller's outgoing area above the return
// address.
void setIncomingPlace(X864Context* c, Word k, Word j) {
  const X864ModeInfo& m = modeOf(c);
  VarInfo* place = &c->vars[0];
  if (j < m.argRegCount) {
    place->desc = regDesc(m.argRegs[j]);
    return;
  }
  place->desc = DESC_SLOT_RSP;
  place->value = frames[k].bytes + m.wordSize * (1 + j - m.stackArgSkip);
}

}  // namespace

void x864PlaceLocals(X864Context* c) {
  if (functionCount() == 0) return;
  Word most[MAX_FUNCTIONS];
  countArguments(most);
  const X864ModeInfo& m = modeOf(c);
  Word w = m.wordSize;
  for (int k = 0; k < functionCount() && k < MAX_FUNCTIONS; k++) {
    const FunctionFrame* f = functionFrame(k);
    Word out = x864OutgoingWords(c->modeIndex + 1, most[k]);
    Word used = (out + f->count + 1) * w;  // the return address included
    frames[k] = NativeFrame{((used + 15) & ~(Word)15) - w, out};
    for (int i = 0; i < f->count; i++) {
      VarInfo* v = &c->vars[f->locals[i]];
      v->desc = DESC_SLOT_RSP;
      v->value = (out + i) * w;
    }
  }
}

Word x864OutgoingWords(int mode, Word most) {
  const X864ModeInfo& m = x864Mode(mode);
  if (most < 0) return 0;
  if (m.microsoftCalls) return most > 4 ? most : 4;
  return most > m.stackArgSkip ? most - m.stackArgSkip : 0;
}

Word x864FunctionEntryRecords(const IrRecord* r) {
  const FunctionFrame* f = functionFrame(r->w3);
  return f ? 4 + 4 * (Word)f->count : 0;
}

X864Insn* x864PutFunctionEntry(X864Context* c, X864Insn* pos, const IrRecord* r) {
  const FunctionFrame* f = functionFrame(r->w3);
  if (!f || r->w3 >= MAX_FUNCTIONS)
    aFatal("AEs_X864_compile: internal error #2: function %d", (int)r->w3);
  pos = put(c, pos, TPL_FN_ENTER, frames[r->w3].bytes);
  for (int j = 0; j < f->params; j++) {
    setIncomingPlace(c, r->w3, j);
    pos = AEs_X864_putCopy(c, pos, f->locals[j], 0);
  }
  for (int i = f->params; i < f->params + f->declared; i++)
    pos = AEs_X864_putCopy(c, pos, f->locals[i], T_D0);
  return pos;
}

X864Insn* x864PutFunctionReturn(X864Context* c, X864Insn* pos, const IrRecord* r) {
  if (r->w4 < 0 || r->w4 >= MAX_FUNCTIONS || !functionFrame(r->w4))
    aFatal("AEs_X864_compile: internal error #2: function %d", (int)r->w4);
  pos = put(c, pos, TPL_LOAD_RESULT, r->w3);
  pos = put(c, pos, TPL_FN_LEAVE, frames[r->w4].bytes);
  return put(c, pos, TPL_RETURN);
}

X864Insn* x864PutScriptCall(X864Context* c, X864Insn* pos, const IrRecord* r) {
  pos = x864PutArguments(c, pos, r, MAX_PARAMS);
  pos = put(c, pos, TPL_CALL_LABEL, r->w4);
  if (r->w3 > 0) pos = put(c, pos, TPL_STORE_RESULT, r->w3);
  return pos;
}

namespace {

enum : Word {
  RUN_STACK_BYTES = sizeof(Word) == 8 ? (Word)1 << 30 : (Word)1 << 28,
  GUARD_BYTES = 4096
};
char* runStack;

// Calls the code at `code` with rsp at `top` (16-byte aligned), the
// Microsoft home area below it; the code saves every register it uses.
void callWithStack(void (*code)(), char* top) {
#if defined(__x86_64__)
  asm volatile(
      "mov %%rsp, %%r12\n\t"
      "mov %1, %%rsp\n\t"
      "sub $32, %%rsp\n\t"
      "call *%0\n\t"
      "mov %%r12, %%rsp\n\t"
      :
      : "r"(code), "r"(top)
      : "r12", "rax", "rcx", "rdx", "rsi", "rdi", "r8", "r9", "r10", "r11", "memory", "cc", "xmm0",
        "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11",
        "xmm12", "xmm13", "xmm14", "xmm15");
#else
  asm volatile(
      "mov %%esp, %%esi\n\t"
      "mov %1, %%esp\n\t"
      "call *%0\n\t"
      "mov %%esi, %%esp\n\t"
      :
      : "r"(code), "r"(top)
      : "esi", "eax", "ecx", "edx", "memory", "cc");
#endif
}

}  // namespace

bool x864RunOnDeepStack(void (*code)()) {
  if (!runStack) {
    void* p = mmap(nullptr, RUN_STACK_BYTES, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return false;
    mprotect(p, GUARD_BYTES, PROT_NONE);
    runStack = (char*)p;
  }
  callWithStack(code, runStack + RUN_STACK_BYTES);
  return true;
}
