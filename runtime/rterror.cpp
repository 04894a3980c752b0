// Run-time errors: the one path by which a script run is abandoned.
//
// aRunGuarded marks a return point with sigsetjmp (saving the signal mask,
// so that leaving a signal handler by siglongjmp unblocks the signal again)
// and, for the length of the run, catches the faults that script code can
// cause: SIGFPE (a division fault in generated machine code) and SIGSEGV or
// SIGBUS (an array index far out of range, a string argument that is no
// string, a stack overflow; the handlers run on an alternate signal stack so
// that the last case is caught too). Handlers only jump back; the message is
// printed afterwards on the normal stack, never inside the handler.
//
// A complaint of the interpreter or of a built-in (aRuntimeError) prints its
// message on standard output and jumps back the same way. A division fault
// reads exactly like the interpreter's own check, so every code mode prints
// the same output for the same script. A memory fault ends the process with
// status 1, since the script may have written anywhere before it faulted.
#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "runtime.h"

int runFailed;

namespace {

enum { JUMP_ERROR = 1, JUMP_DIVISION = 2, JUMP_MEMORY = 3 };
const int GUARDED_SIGNALS[] = {SIGFPE, SIGSEGV, SIGBUS};
const int GUARDED_COUNT = (int)(sizeof(GUARDED_SIGNALS) / sizeof(GUARDED_SIGNALS[0]));

sigjmp_buf* volatile activeRun;  // return point of the guarded run in progress
pthread_t activeThread;            // the thread that runs it
alignas(16) char altStack[64 * 1024];
bool altStackReady;

void printRunError(const char* message) {
  printf("runtime error : %s\n", message);
  fflush(stdout);
  runFailed = 1;
}

// A fault in a thread other than the guarded run's, or outside any run, is
// not the script's: the default action is restored and the fault repeats.
void onFault(int sig) {
  if (!activeRun || !pthread_equal(pthread_self(), activeThread)) {
    signal(sig, SIG_DFL);
    return;
  }
  siglongjmp(*activeRun, sig == SIGFPE ? JUMP_DIVISION : JUMP_MEMORY);
}

void installHandlers(struct sigaction* saved) {
  if (!altStackReady) {
    stack_t st;
    memset(&st, 0, sizeof st);
    st.ss_sp = altStack;
    st.ss_size = sizeof altStack;
    altStackReady = sigaltstack(&st, nullptr) == 0;
  }
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = onFault;
  sa.sa_flags = SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (int i = 0; i < GUARDED_COUNT; i++) sigaction(GUARDED_SIGNALS[i], &sa, &saved[i]);
}

void restoreHandlers(const struct sigaction* saved) {
  for (int i = 0; i < GUARDED_COUNT; i++) sigaction(GUARDED_SIGNALS[i], &saved[i], nullptr);
}

// What happens after the run was left by a jump with this code.
void afterJump(int code) {
  if (code == JUMP_DIVISION) printRunError("division by zero or overflow");
  if (code == JUMP_MEMORY) {
    printRunError("invalid memory access");
    aExit(1);
  }
}

}  // namespace

// Runs fn(arg); 1 when a run-time error ended it. Runs do not nest: a run
// is entered only from the top level, and a return point left behind by a
// harness that leaves a run through aExitHook is simply replaced here.
int aRunGuarded(void (*fn)(void*), void* arg) {
  sigjmp_buf here;
  struct sigaction saved[GUARDED_COUNT];
  installHandlers(saved);
  int code = sigsetjmp(here, 1);
  if (code == 0) {
    activeRun = &here;
    activeThread = pthread_self();
    fn(arg);
  }
  activeRun = nullptr;
  restoreHandlers(saved);
  afterJump(code);
  return code != 0;
}

void aRuntimeError(const char* fmt, ...) {
  char message[512];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(message, sizeof message, fmt, ap);
  va_end(ap);
  printRunError(message);
  if (activeRun && pthread_equal(pthread_self(), activeThread)) siglongjmp(*activeRun, JUMP_ERROR);
  aExit(1);
}
