// Run-time errors and interrupts: the one path by which a script run is
// abandoned.
//
// aRunGuarded marks a return point with sigsetjmp (saving the signal mask,
// so that leaving a signal handler by siglongjmp unblocks the signal again)
// and, for the length of the run, catches the faults that script code can
// cause: SIGFPE (a division fault in generated machine code) and SIGSEGV or
// SIGBUS (an array index far out of range, a string argument that is no
// string, a stack overflow; the handlers run on an alternate signal stack so
// that the last case is caught too). Handlers only jump back; messages are
// printed afterwards on the normal stack, never inside a handler.
//
// A complaint of the interpreter or of a built-in (aRuntimeError) prints its
// message on standard output and leaves the run. Once the run has been
// left, every run-time error also gets a location note on standard error
// (aRunNoteHook, set by the layer that knows the source text): the RunCode
// turns the place where the run stopped into the statement's offset in the
// text; for native code that place is the faulting instruction, taken from
// the signal's context, so the normal path pays nothing for it. A division fault reads
// exactly like the interpreter's own check, so every code mode prints the
// same output for the same script.
//
// A memory fault is told apart by what the processor reports. A read of a
// missing page by the script's own code (the generated code, or the
// interpreter loop) has changed nothing: no write took place, and that code
// holds no lock and no half-made state, so the run ends like after any
// run-time error and the session goes on. Built-ins that read through a
// script's pointer (a string, an array) do so under aReadGuarded, which
// turns such a read fault into a return value, so that they report it
// with aRuntimeError like any other complaint. Any other memory fault (a
// write, a protection fault the processor cannot attribute to a read, a
// fault in a built-in or a library, SIGBUS) ends the process with status
// 1, since the script may have written anywhere before it faulted or a
// library may be left inconsistent.
//
// Leaving a run keeps the variables as the run had stored them. The
// interpreter works on the variables' cells directly, so leaving it needs
// nothing more. Native code keeps variables in frame slots and registers
// and copies them back to their cells only in its epilogue; the RunCode of
// a native run says where each one lives, and the values are stored back
// from the register context of the signal that stops the code. A stop that
// arises outside the generated code (a built-in's error, Ctrl-C while a
// built-in runs) cannot see those registers, so it takes execute rights
// from the code instead: the built-in returns normally, which restores the
// callee-saved registers that hold register variables, and the very next
// instruction of the generated code faults with its whole context at hand.
// The normal path costs nothing: no check is added to the generated code.
//
// Ctrl-C (SIGINT) sets aInterrupted, and a run stops soon after wherever
// the signal strikes, without ever jumping out of library code (a built-in
// may hold the stdout lock or be inside malloc):
// - native code: when the interrupted instruction is in the generated code,
//   which holds no lock, the handler stores the variables back and leaves
//   the run at once; anywhere else it takes the code's execute rights, as
//   above. Where the stop map says the code is inside one step of the
//   program (a home may hold half its value), the code is first let run on
//   to the end of the step: the handler sets the trap flag in the
//   interrupted context, so that the processor raises SIGTRAP after each
//   instruction, and the stop takes place at the first instruction that is
//   not inside a step. A step that calls a built-in is left to run it at
//   full speed: the trap in the built-in takes the code's execute rights
//   and the stepping goes on where the code faults on its return;
// - the interpreter: the handler stores the stop op into every record, so
//   the loop leaves the run at the next record it dispatches, in normal
//   context;
// - waits (aWait, the window's pause) return early when they see the flag.
// Outside runs the handler is installed without SA_RESTART, so that a
// blocking read at the prompt returns with EINTR; during runs with it, so
// that output written by built-ins is not cut short.
#include <errno.h>
#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include "runtime.h"

// The program's own machine code, from the linker.
extern "C" const char __executable_start[];
extern "C" const char etext[];

int runFailed;
bool batchRun;
int32_t exitCode;
volatile sig_atomic_t aInterrupted;
void (*aRunNoteHook)(int32_t offset, const char* message);

namespace {

enum {
  JUMP_ERROR = 1,
  JUMP_DIVISION = 2,
  JUMP_MEMORY = 3,
  JUMP_INTERRUPT = 4,
  JUMP_READ = 5,
  JUMP_END = 6
};
enum { PAGE_BYTES = 4096 };
// x86 page fault: its trap number, and the error-code bits of a write and of
// an instruction fetch.
enum { TRAP_PAGE_FAULT = 14, PAGE_FAULT_WRITE = 2, PAGE_FAULT_FETCH = 16 };
const int GUARDED_SIGNALS[] = {SIGFPE, SIGSEGV, SIGBUS};
const int GUARDED_COUNT = (int)(sizeof(GUARDED_SIGNALS) / sizeof(GUARDED_SIGNALS[0]));

#if defined(__x86_64__)
// Context registers by x86 register number.
const int CONTEXT_REG[16] = {REG_RAX, REG_RCX, REG_RDX, REG_RBX, REG_RSP, REG_RBP,
                             REG_RSI, REG_RDI, REG_R8,  REG_R9,  REG_R10, REG_R11,
                             REG_R12, REG_R13, REG_R14, REG_R15};
const int CONTEXT_PC = REG_RIP;
#else
const int CONTEXT_REG[8] = {REG_EAX, REG_ECX, REG_EDX, REG_EBX, REG_ESP, REG_EBP, REG_ESI, REG_EDI};
const int CONTEXT_PC = REG_EIP;
#endif
const int CONTEXT_REG_COUNT = (int)(sizeof CONTEXT_REG / sizeof CONTEXT_REG[0]);
const Word TRAP_FLAG = 0x100;  // EFLAGS.TF: a debug trap after each instruction

sigjmp_buf* volatile activeRun;      // return point of the guarded run in progress
const RunCode* volatile activeCode;  // what it executes, when known
pthread_t activeThread;              // the thread that runs it
pthread_t interruptThread;           // the thread that runs every script
volatile sig_atomic_t stopRequest;   // why native code is to stop at its next instruction
bool interruptsInstalled;
sigjmp_buf* volatile readGuard;  // return point of the aReadGuarded call in progress
alignas(16) char altStack[64 * 1024];
bool altStackReady;
// The location note of the latest run-time error, written once the run has
// been left (native code reports the place only when it stops).
char noteMessage[512];
bool notePending;
uintptr_t nativeStop;  // where native code stopped for an error, 0: not known

void markRunFailed(const char* message) {
  runFailed = 1;
  if (batchRun) exitCode = 1;  // however the batch run ends from now on
  snprintf(noteMessage, sizeof noteMessage, "%s", message);
  notePending = true;
}

void printRunError(const char* message) {
  printf("runtime error : %s\n", message);
  aFlushOutput();
  markRunFailed(message);
}

bool onRunThread() { return activeRun && pthread_equal(pthread_self(), activeThread); }

uintptr_t contextPc(const void* uc) {
  return (uintptr_t)((const ucontext_t*)uc)->uc_mcontext.gregs[CONTEXT_PC];
}

Word contextReg(const void* uc, int reg) {
  return (Word)((const ucontext_t*)uc)->uc_mcontext.gregs[CONTEXT_REG[reg]];
}

bool inCode(const RunCode* code, uintptr_t pc) {
  return code && code->native && pc >= code->begin && pc < code->end;
}

// A data read that found no page.
bool isReadFault(const void* uc) {
  const ucontext_t* c = (const ucontext_t*)uc;
  Word trap = c->uc_mcontext.gregs[REG_TRAPNO], err = c->uc_mcontext.gregs[REG_ERR];
  return trap == TRAP_PAGE_FAULT && (err & (PAGE_FAULT_WRITE | PAGE_FAULT_FETCH)) == 0;
}

// A read fault of the script's own code: the generated code of a native
// run, or (in an interpreter run) this program's code, where only the
// interpreter loop reads through script values unguarded.
bool isScriptRead(const RunCode* code, const void* uc, uintptr_t pc) {
  if (!isReadFault(uc)) return false;
  if (code && code->native) return inCode(code, pc);
  return pc - (uintptr_t)__executable_start < (uintptr_t)(etext - __executable_start);
}

// Native code stopped at pc: inside the body every variable's home holds
// its value, so it is stored into the cell; before the body the cells were
// not yet read, after it they have been written, so nothing is done. A
// home with a range that holds at pc comes after the cell's home for the
// whole body and overwrites what that one stored.
// What home h holds in the interrupted context, in *out; false when it
// names neither a register nor a base.
bool homeValue(const void* uc, const NativeHome& h, Word* out) {
  if (h.reg >= 0 && h.reg < CONTEXT_REG_COUNT) {
    *out = contextReg(uc, h.reg);
  } else if (h.base >= 0 && h.base < CONTEXT_REG_COUNT) {
    *out = *(const Word*)((uintptr_t)contextReg(uc, h.base) + (uintptr_t)(intptr_t)h.disp);
  } else {
    return false;
  }
  return true;
}

// The counters kept as pointers that hold at code offset `at`, computed
// from their places.
void storeCountersToCells(const RunCode* code, const void* uc, uintptr_t at) {
  for (int i = 0; i < code->counterCount; i++) {
    const NativeCounter& c = code->counters[i];
    Word limit = c.limit, end, ptr;
    if (at < c.from || at >= c.to) continue;
    homeValue(uc, c.limitAt, &limit);
    if (!homeValue(uc, c.endAt, &end) || !homeValue(uc, c.ptrAt, &ptr)) continue;
    *c.cell = (Word)((UWord)limit + (UWord)((Word)((UWord)ptr - (UWord)end) >> c.shift));
  }
}

void storeHomesToCells(const RunCode* code, const void* uc, uintptr_t pc) {
  if (pc < code->bodyBegin || pc >= code->bodyEnd) return;
  uintptr_t at = pc - code->begin;
  for (int i = 0; i < code->homeCount; i++) {
    const NativeHome& h = code->homes[i];
    if (h.to != 0 && (at < h.from || at >= h.to)) continue;
    homeValue(uc, h, h.cell);
  }
  storeCountersToCells(code, uc, at);
}

// Where native code stopped for an error, as a place inside the statement's
// code: the faulting instruction, or after a built-in's complaint (the
// code's rights taken, the fault at the return address) the call before
// it; 0 for a fault outside the code.
uintptr_t nativeStopPlace(const RunCode* code, uintptr_t pc, int jump) {
  if (!inCode(code, pc)) return 0;
  return jump == JUMP_ERROR ? pc - 1 : pc;
}

// True when the code at pc is inside one step of the program: stopping
// there could store half a value (a binary search, safe in a handler).
bool insideStep(const RunCode* code, uintptr_t pc) {
  if (pc < code->bodyBegin || pc >= code->bodyEnd) return false;
  uint32_t at = (uint32_t)(pc - code->begin);
  int lo = 0, hi = code->insideCount;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (code->inside[mid] < at)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo < code->insideCount && code->inside[lo] == at;
}

void setTrapFlag(void* uc, bool on) {
  greg_t& flags = ((ucontext_t*)uc)->uc_mcontext.gregs[REG_EFL];
  flags = on ? (flags | (greg_t)TRAP_FLAG) : (flags & ~(greg_t)TRAP_FLAG);
}

// Makes the generated code fault at its next instruction; mprotect is a
// plain system call and safe in a signal handler.
void revokeCode(const RunCode* code, int why) {
  if (!stopRequest) stopRequest = why;
  uintptr_t end = (code->end + PAGE_BYTES - 1) & ~(uintptr_t)(PAGE_BYTES - 1);
  mprotect((void*)code->begin, end - code->begin, PROT_NONE);
}

// The interrupted code runs on, one instruction at a time, to the end of
// the step it is in (onStep); its execute rights come back if they were
// taken.
void stepOn(const RunCode* code, void* uc) {
  uintptr_t end = (code->end + PAGE_BYTES - 1) & ~(uintptr_t)(PAGE_BYTES - 1);
  mprotect((void*)code->begin, end - code->begin, PROT_READ | PROT_EXEC);
  setTrapFlag(uc, true);
}

// A fault in a thread other than the guarded run's, or outside any run, is
// not the script's: the default action is restored and the fault repeats. A
// fault of native code whose execute rights were taken is the stop that was
// asked for.
void onFault(int sig, siginfo_t*, void* uc) {
  if (!onRunThread()) {
    signal(sig, SIG_DFL);
    return;
  }
  if (sig == SIGSEGV && readGuard && isReadFault(uc)) siglongjmp(*readGuard, 1);
  const RunCode* code = activeCode;
  uintptr_t pc = contextPc(uc);
  int jump = sig == SIGFPE ? JUMP_DIVISION : JUMP_MEMORY;
  if (jump == JUMP_MEMORY && stopRequest && inCode(code, pc)) jump = stopRequest;
  if (jump == JUMP_INTERRUPT && insideStep(code, pc)) {
    stepOn(code, uc);
    return;
  }
  if (jump == JUMP_MEMORY && sig == SIGSEGV && isScriptRead(code, uc, pc)) jump = JUMP_READ;
  if (jump != JUMP_MEMORY && inCode(code, pc)) storeHomesToCells(code, uc, pc);
  if (jump != JUMP_INTERRUPT && jump != JUMP_END) nativeStop = nativeStopPlace(code, pc, jump);
  siglongjmp(*activeRun, jump);
}

// The debug trap after one instruction of a run being stepped to a stop
// point: inside a step it goes on; at the end of the step the variables
// are stored and the run is left; in a built-in that the step called, the
// stepping gives way to the code's execute rights (see onInterrupt).
void onStep(int sig, siginfo_t*, void* uc) {
  if (!onRunThread()) {
    signal(sig, SIG_DFL);
    return;
  }
  const RunCode* code = activeCode;
  uintptr_t pc = contextPc(uc);
  if (!inCode(code, pc)) {
    setTrapFlag(uc, false);
    if (code && code->native) revokeCode(code, JUMP_INTERRUPT);
    return;
  }
  if (insideStep(code, pc)) return;
  setTrapFlag(uc, false);
  storeHomesToCells(code, uc, pc);
  siglongjmp(*activeRun, stopRequest ? stopRequest : JUMP_INTERRUPT);
}

// The interpreter dispatches the stop op next, whichever record it is at.
void stopThreaded(const RunCode* code) {
  for (Word i = 0; i < code->opCount; i++)
    __atomic_store_n(&code->ops[i * code->opStride], code->stopOp, __ATOMIC_RELAXED);
}

// Ctrl-C. Another thread passes it on to the one that runs scripts.
void onInterrupt(int, siginfo_t*, void* uc) {
  int savedErrno = errno;
  if (!pthread_equal(pthread_self(), interruptThread)) {
    pthread_kill(interruptThread, SIGINT);
    errno = savedErrno;
    return;
  }
  aInterrupted = 1;
  const RunCode* code = activeCode;
  if (onRunThread() && code) {
    uintptr_t pc = contextPc(uc);
    if (inCode(code, pc)) {
      int jump = stopRequest ? stopRequest : JUMP_INTERRUPT;
      if (jump == JUMP_INTERRUPT && insideStep(code, pc)) {
        setTrapFlag(uc, true);
        errno = savedErrno;
        return;
      }
      storeHomesToCells(code, uc, pc);
      siglongjmp(*activeRun, jump);
    }
    if (code->native) revokeCode(code, JUMP_INTERRUPT);
    if (code->ops) stopThreaded(code);
  }
  errno = savedErrno;
}

void setInterruptAction(bool restart, struct sigaction* saved) {
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = onInterrupt;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | (restart ? SA_RESTART : 0);
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, saved);
}

void installHandlers(struct sigaction* saved, struct sigaction* savedInterrupt) {
  if (!altStackReady) {
    stack_t st;
    memset(&st, 0, sizeof st);
    st.ss_sp = altStack;
    st.ss_size = sizeof altStack;
    altStackReady = sigaltstack(&st, nullptr) == 0;
  }
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = onFault;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  sigaddset(&sa.sa_mask, SIGINT);
  for (int i = 0; i < GUARDED_COUNT; i++) sigaction(GUARDED_SIGNALS[i], &sa, &saved[i]);
  sa.sa_sigaction = onStep;
  sigaction(SIGTRAP, &sa, &saved[GUARDED_COUNT]);
  if (interruptsInstalled) setInterruptAction(true, savedInterrupt);
}

void restoreHandlers(const struct sigaction* saved, const struct sigaction* savedInterrupt) {
  for (int i = 0; i < GUARDED_COUNT; i++) sigaction(GUARDED_SIGNALS[i], &saved[i], nullptr);
  sigaction(SIGTRAP, &saved[GUARDED_COUNT], nullptr);
  if (interruptsInstalled) sigaction(SIGINT, savedInterrupt, nullptr);
}

// The message of an interrupted run; on a terminal it starts on a line of
// its own, since the terminal has echoed the ^C where the cursor was.
void printInterrupted() {
  printf("%sinterrupted\n", isatty(STDOUT_FILENO) ? "\n" : "");
  aFlushOutput();
}

// The note of the run-time error just reported, at the statement where the
// run stopped: threaded code's current record, or native code's place.
void writeRunNote(const RunCode* code) {
  if (!notePending) return;
  notePending = false;
  uintptr_t where = code && !code->native && code->at ? *code->at : nativeStop;
  int32_t offset = where && code && code->locate ? code->locate(where) : -1;
  if (aRunNoteHook) aRunNoteHook(offset, noteMessage);
}

// What happens after the run of `run` was left by a jump with this code.
void afterJump(int code, const RunCode* run) {
  if (code == JUMP_DIVISION) printRunError("division by zero or overflow");
  if (code == JUMP_READ || code == JUMP_MEMORY) printRunError("invalid memory access");
  writeRunNote(run);
  if (code == JUMP_MEMORY) aExit(1);
  if (code == JUMP_INTERRUPT) {
    printInterrupted();
    if (batchRun) aExit(INTERRUPT_EXIT_STATUS);
  }
}

}  // namespace

// Runs do not nest: a run is entered only from the top level, and a return
// point left behind by a harness that leaves a run through aExitHook is
// simply replaced here. The return point is published before the pending
// interrupt is looked at, so a Ctrl-C either is seen here or finds the run.
int aRunGuarded(void (*fn)(void*), void* arg, const RunCode* code) {
  sigjmp_buf here;
  struct sigaction saved[GUARDED_COUNT + 1], savedInterrupt;  // + SIGTRAP
  installHandlers(saved, &savedInterrupt);
  stopRequest = 0;
  notePending = false;
  nativeStop = 0;
  int jump = sigsetjmp(here, 1);
  if (jump == 0) {
    activeThread = pthread_self();
    activeCode = code;
    activeRun = &here;
    if (aInterrupted) siglongjmp(here, JUMP_INTERRUPT);
    fn(arg);
  }
  activeRun = nullptr;
  activeCode = nullptr;
  restoreHandlers(saved, &savedInterrupt);
  afterJump(jump, code);
  return jump != 0;
}

bool aRunActive() { return onRunThread(); }

// Only during a guarded run are the fault handlers in place; a guard
// outside one just calls fn. The fault leaves fn by siglongjmp, so fn must
// own nothing that needs releasing.
bool aReadGuarded(void (*fn)(void*), void* arg) {
  if (!onRunThread()) {
    fn(arg);
    return true;
  }
  sigjmp_buf here;
  sigjmp_buf* outer = readGuard;
  bool ok = sigsetjmp(here, 1) == 0;
  if (ok) {
    readGuard = &here;
    fn(arg);
  }
  readGuard = outer;
  return ok;
}

namespace {
struct StringProbe {
  const char* s;
  size_t max, length;
};
void measureString(void* arg) {
  StringProbe* p = (StringProbe*)arg;
  p->length = strnlen(p->s, p->max);
}
}  // namespace

bool aStringLength(const char* s, size_t max, size_t* length) {
  StringProbe p = {s, max, 0};
  if (!aReadGuarded(measureString, &p)) return false;
  *length = p.length;
  return true;
}

namespace {
// Leaves the run of a built-in's complaint: native code stops before its
// next instruction (the built-in returns first), threaded code at once.
void leaveForError() {
  const RunCode* code = activeCode;
  if (code && code->native) {
    revokeCode(code, JUMP_ERROR);
    return;
  }
  siglongjmp(*activeRun, JUMP_ERROR);
}
}  // namespace

void aRuntimeError(const char* fmt, ...) {
  char message[512];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(message, sizeof message, fmt, ap);
  va_end(ap);
  printRunError(message);
  if (!onRunThread()) aExit(1);
  leaveForError();
}

void aRunFailure(const char* shown, const char* message) {
  puts(shown);
  aFlushOutput();
  if (!onRunThread()) return;
  markRunFailed(message);
  leaveForError();
}

void aRunEnd() {
  if (!onRunThread()) return;
  const RunCode* code = activeCode;
  if (code && code->native) {
    revokeCode(code, JUMP_END);
    return;
  }
  siglongjmp(*activeRun, JUMP_END);
}

void aRunInterrupted() {
  if (onRunThread()) siglongjmp(*activeRun, JUMP_INTERRUPT);
  aExit(INTERRUPT_EXIT_STATUS);
}

void aRunDivisionFault() {
  if (onRunThread()) siglongjmp(*activeRun, JUMP_DIVISION);
  afterJump(JUMP_DIVISION, nullptr);
  aExit(1);
}

void aInterruptsInstall() {
  interruptThread = pthread_self();
  interruptsInstalled = true;
  setInterruptAction(false, nullptr);
}
