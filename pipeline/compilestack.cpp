// The statement compiler on a stack of its own.
//
// The expression compiler descends once per nesting level (a parenthesis,
// a unary minus, an assignment's right side, a call's argument), so the
// stack a text needs grows with its depth. On the stack the process was
// started with, that depth would be bounded by `ulimit -s`: 5,000 nested
// parentheses compile with the usual 8 MiB and end the process with SIGSEGV
// at 1 MiB. So compileSource runs on a thread whose stack size is ours:
// COMPILE_STACK_BYTES, which holds COMPILE_STACK_PER_LEVEL bytes for every
// token a text may have (one text has at most TOKEN_CODES_SIZE tokens, and
// every nesting level takes at least one), many times what a level takes.
// The deepest text the token bound lets through then compiles under any
// stack limit, and a deeper one is refused by that bound with its message.
// The pages are mapped on first touch, so an ordinary text costs a few.
//
// A text short enough that it would fit the caller's stack even if it
// nested at every byte compiles right there, as it always did: most prompt
// lines do, and they cost nothing more. Macros break that bound (a short
// line may expand into thousands of parentheses), so once one is defined,
// or when a text may define one, every text goes to the thread. Any other text goes to the thread,
// which is made on the first such text and then waits for the next. The
// calling thread waits for the compiler, so nothing runs concurrently: the
// compiler reads and writes the process-wide tables as before. The
// compiler's thread blocks the asynchronous signals, so that Ctrl-C and the
// like reach the calling thread as they did; faults stay with the thread
// that causes them. The compiler may leave by aExit (a fatal error); it
// then leaves the text by longjmp on its own thread, and the calling thread
// makes the same aExit call, so that the exit hook runs where it was set. A
// child made by fork has no compiler thread: it makes its own. Under an
// address-space limit that leaves no room for that stack, the thread gets
// the largest of a few smaller sizes the system gives (COMPILE_STACK_LEAST
// still holds the deepest text at the few hundred bytes a level really
// takes, without the margin); where the system gives no thread at all (a
// process limit), the text compiles on the caller's stack.
#include <pthread.h>
#include <semaphore.h>
#include <setjmp.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include "pipeline.h"
#include "../compiler/compiler.h"

namespace {

enum : size_t {
  COMPILE_STACK_PER_LEVEL = 4096,
  COMPILE_STACK_BYTES = (size_t)64 << 20,
  COMPILE_STACK_LEAST = (size_t)4 << 20,
  // What the compiler needs beside its nesting, for a text on the caller's
  // stack (its own buffers are on the heap).
  COMPILE_STACK_BASE = 64 << 10,
};
static_assert(COMPILE_STACK_BYTES >= (size_t)TOKEN_CODES_SIZE * COMPILE_STACK_PER_LEVEL,
              "every token of a text may open a nesting level");

struct CompileJob {
  const char* text;
  int result;
  bool exited;  // left through aExit with exitStatus
  int exitStatus;
  jmp_buf leave;
};

CompileJob* runningJob;
sem_t jobPosted, jobDone;
pid_t threadProcess;  // the process the thread was made in; 0: none yet

void leaveCompileJob(int status) {
  runningJob->exited = true;
  runningJob->exitStatus = status;
  longjmp(runningJob->leave, 1);
}

// Waits on a semaphore through any signal handler that interrupts it.
void waitFor(sem_t* s) {
  while (sem_wait(s) != 0) {
  }
}

void* compileLoop(void*) {
  for (;;) {
    waitFor(&jobPosted);
    CompileJob* job = runningJob;
    if (setjmp(job->leave) == 0) job->result = compileSource(job->text);
    sem_post(&jobDone);
  }
  return nullptr;
}

// Every signal but the synchronous faults, which must reach the thread that
// causes them.
void asyncSignals(sigset_t* set) {
  sigfillset(set);
  const int FAULTS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS};
  for (int sig : FAULTS) sigdelset(set, sig);
}

// Starts the compiler's thread with a stack of `bytes`; it inherits the
// blocked signals. False when the system gives no such thread.
bool startCompileThread(size_t bytes) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  bool ok = pthread_attr_setstacksize(&attr, bytes) == 0;
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  sigset_t blocked, saved;
  asyncSignals(&blocked);
  pthread_sigmask(SIG_BLOCK, &blocked, &saved);
  pthread_t thread;
  ok = ok && pthread_create(&thread, &attr, compileLoop, nullptr) == 0;
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  pthread_attr_destroy(&attr);
  return ok;
}

// Makes the compiler's thread in this process unless it is there, with the
// largest stack from COMPILE_STACK_BYTES down to COMPILE_STACK_LEAST (by
// quarters) that the system gives. False when it gives none.
bool compileThreadReady() {
  if (threadProcess == getpid()) return true;
  sem_init(&jobPosted, 0, 0);
  sem_init(&jobDone, 0, 0);
  for (size_t bytes = COMPILE_STACK_BYTES; bytes >= COMPILE_STACK_LEAST; bytes /= 4) {
    if (!startCompileThread(bytes)) continue;
    threadProcess = getpid();
    return true;
  }
  return false;
}

// The lowest address of the calling thread's stack, found once per thread
// (the system reads it from the process's maps); null when unknown.
char* callerStackLow() {
  static pthread_t known;
  static char* low;
  static bool found;
  if (found && pthread_equal(known, pthread_self())) return low;
  pthread_attr_t attr;
  void* addr = nullptr;
  size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstack(&attr, &addr, &size);
    pthread_attr_destroy(&attr);
  }
  known = pthread_self();
  low = (char*)addr;
  found = true;
  return low;
}

// True when the text nesting at every byte would still fit below the
// caller's frame.
bool fitsCallerStack(const char* text) {
  char* low = callerStackLow();
  char* here = (char*)__builtin_frame_address(0);
  if (!low || here <= low) return false;
  size_t room = (size_t)(here - low);
  size_t need = strlen(text);
  return room > COMPILE_STACK_BASE && need <= (room - COMPILE_STACK_BASE) / COMPILE_STACK_PER_LEVEL;
}

}  // namespace

int compileOnOwnStack(const char* text) {
  bool here = fitsCallerStack(text) && !macrosMayExpand(text);
  if (here || !compileThreadReady()) return compileSource(text);
  CompileJob job = {text, -1, false, 0, {}};
  void (*savedHook)(int) = aExitHook;
  runningJob = &job;
  aExitHook = leaveCompileJob;
  sem_post(&jobPosted);
  waitFor(&jobDone);
  aExitHook = savedHook;
  runningJob = nullptr;
  if (job.exited) aExit(job.exitStatus);
  return job.result;
}
