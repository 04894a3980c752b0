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
// The calling thread waits for the compiler, so nothing runs concurrently:
// the compiler reads and writes the process-wide tables as before. The
// compiler's thread blocks the asynchronous signals, so that Ctrl-C and the
// like reach the calling thread as they did; faults stay with the thread
// that causes them. The compiler may leave by aExit (a fatal error); it then
// leaves its own thread by longjmp, and the calling thread makes the same
// aExit call, so that the exit hook runs where it was set. Where the system
// gives no thread (a process or address-space limit), the text compiles on
// the caller's stack as it always did.
#include <pthread.h>
#include <setjmp.h>
#include <signal.h>

#include "pipeline.h"
#include "../compiler/compiler.h"

namespace {

enum : size_t { COMPILE_STACK_PER_LEVEL = 4096, COMPILE_STACK_BYTES = (size_t)64 << 20 };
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

void leaveCompileThread(int status) {
  runningJob->exited = true;
  runningJob->exitStatus = status;
  longjmp(runningJob->leave, 1);
}

void* compileThread(void* arg) {
  CompileJob* job = (CompileJob*)arg;
  if (setjmp(job->leave) == 0) job->result = compileSource(job->text);
  return nullptr;
}

// Every signal but the synchronous faults, which must reach the thread that
// causes them.
void asyncSignals(sigset_t* set) {
  sigfillset(set);
  const int FAULTS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS};
  for (int sig : FAULTS) sigdelset(set, sig);
}

// Starts the compiler's thread, which inherits the blocked signals; false
// when the system gives no thread.
bool startCompileThread(pthread_t* thread, CompileJob* job) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  bool ok = pthread_attr_setstacksize(&attr, COMPILE_STACK_BYTES) == 0;
  sigset_t blocked, saved;
  asyncSignals(&blocked);
  pthread_sigmask(SIG_BLOCK, &blocked, &saved);
  ok = ok && pthread_create(thread, &attr, compileThread, job) == 0;
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  pthread_attr_destroy(&attr);
  return ok;
}

}  // namespace

int compileOnOwnStack(const char* text) {
  CompileJob job = {text, -1, false, 0, {}};
  void (*savedHook)(int) = aExitHook;
  runningJob = &job;
  aExitHook = leaveCompileThread;
  pthread_t thread;
  bool started = startCompileThread(&thread, &job);
  if (started) pthread_join(thread, nullptr);
  aExitHook = savedHook;
  runningJob = nullptr;
  if (!started) return compileSource(text);
  if (job.exited) aExit(job.exitStatus);
  return job.result;
}
