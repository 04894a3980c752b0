// Termination signals: SIGTERM (what `kill` and `timeout` send) and SIGHUP
// (the terminal went away) end the process with 128 + the signal's number,
// like a Ctrl-C in a batch run, after flushing what the script printed: a
// script that printed a hundred lines into a file and then looped keeps its
// hundred lines.
//
// The flush cannot happen in a signal handler: the signal may strike while
// the main thread is inside stdio, with the buffer half updated. So both
// signals are blocked in every thread (the mask is set before any other
// thread starts, and threads inherit it), and a thread of their own takes
// them with sigwait. That thread flushes through stdio's own lock, which
// waits for a write in progress on the main thread to finish, and then ends
// the process with _exit: the main thread may be anywhere (a run, the
// compiler, a blocking read), and nothing of its state is needed, neither
// the variables nor the window. Since nothing is stopped, no store-back of
// native code's registers is needed either.
//
// The thread starts with every signal blocked: a Ctrl-C must reach the
// main thread, whose blocking read it breaks off (the line editor's and
// the prompt's handling depend on that), not this one.
//
// A signal that was ignored when the process started (nohup) stays ignored.
// If the flush itself cannot go on (standard output is a pipe whose reader
// has stopped reading), a second signal ends the process at once: the
// thread puts the default actions back and unblocks the signals for itself
// before it flushes.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include "runtime.h"

void (*aTerminationHook)();

namespace {

const int END_SIGNALS[] = {SIGTERM, SIGHUP};
sigset_t handled;  // the END_SIGNALS that were not ignored at start-up

void* terminationThread(void*) {
  int sig = 0;
  while (sigwait(&handled, &sig) != 0) {
  }
  for (int s : END_SIGNALS)
    if (sigismember(&handled, s)) signal(s, SIG_DFL);
  pthread_sigmask(SIG_UNBLOCK, &handled, nullptr);
  if (aTerminationHook) aTerminationHook();
  aOutputFlushed();
  _exit(128 + sig);
}

}  // namespace

void aTerminationInstall() {
  sigemptyset(&handled);
  bool any = false;
  for (int s : END_SIGNALS) {
    struct sigaction old;
    if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaddset(&handled, s);
    any = true;
  }
  if (!any) return;
  pthread_sigmask(SIG_BLOCK, &handled, nullptr);
  sigset_t all, mine;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &mine);
  pthread_t t;
  bool started = pthread_create(&t, nullptr, terminationThread, nullptr) == 0;
  pthread_sigmask(SIG_SETMASK, &mine, nullptr);
  if (!started) {
    pthread_sigmask(SIG_UNBLOCK, &handled, nullptr);  // the default actions then
    return;
  }
  pthread_detach(t);
}
