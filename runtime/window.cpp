// Window bookkeeping: the window record and its slots, the window thread's
// life cycle, the key queue, waits, refreshes and the built-ins aOpenWin,
// aWait and aInkey. Nothing here knows the window system; the platform layer
// (window.h) creates, serves and paints the native window.
//
// Threads: the main thread runs every built-in; the window thread (one per
// window, started by aOpenWin) runs platformOpen/platformLoop. The key queue
// is a single-producer single-consumer ring: the entry is stored before the
// write index is released, and the read index is released only after the
// entry was read, so neither side needs a lock. A refresh is a synchronous
// repaint handled by the platform layer.
//
// A batch run ends here when every window has been closed: each wait checks
// for it, and refreshes and key reads wait for 0 ms first. At the prompt the
// closed window is let go instead (a run waiting on it ends, the session
// goes on, the next aOpenWin opens a new one), and a larger aOpenWin grows
// the window in place. A window lost without the user's close (the display
// went away, another program destroyed it) ends a batch run at the same
// checks, with status 1 and a message on stderr; at the prompt it gets the
// message and is then let go like a closed one. A Ctrl-C cuts
// every wait short: a run then stops as soon as the built-in returns, and a
// wait without limit outside a run (the end of a batch run with -wait, the
// wait after an internal error) ends the process with status 130.
//
// A fatal error reaches the windows only through the allocator layer's
// aFatalHook, which windowInstallFatalHook points at beforeFatalExit: the
// layer below names nothing of this one.
#include "window.h"

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <new>

AWindow* windowSlots[WINDOW_SLOTS];
std::atomic<uintptr_t> windowHandles[WINDOW_SLOTS];
AWindow* currentWindow;
signed char windowEverOpened = -1;

namespace {

const Word WAIT_SLICE_MS = 64;
const char OPEN_WIN_ERROR[] = "openWin error";
const Word OPEN_PAUSE_MS = 100;

// A Ctrl-C ends the sleep early (nanosleep returns on every signal).
void sleepMs(Word ms) {
  struct timespec t;
  t.tv_sec = (time_t)(ms / 1000);
  t.tv_nsec = (long)(ms % 1000) * 1000000L;
  while (nanosleep(&t, &t) != 0 && !aInterrupted) {
  }
}

// True when a Ctrl-C ends this wait; a wait without limit outside a run
// ends the process instead, since nothing else would ever end it.
bool waitInterrupted(Word ms) {
  if (!aInterrupted) return false;
  if (ms < 0 && !aRunActive()) aExit(INTERRUPT_EXIT_STATUS);
  return true;
}

// True when some window may still appear or is on the screen: a wait without
// limit only makes sense then, since only a shown window can be closed.
bool anyWindowShowable() {
  for (AWindow* w : windowSlots)
    if (w && w->state.load(std::memory_order_acquire) <= WINDOW_OPEN_MAX &&
        w->shown.load(std::memory_order_acquire) != SHOWN_NEVER)
      return true;
  return false;
}

bool fatalExit;  // the process is ending after a fatal error

// A window that went without the user's close: the display is gone or
// another program took the window, so the picture is lost. A batch run (or
// a fatal exit) ends with status 1 and says why on stderr, after what was
// printed. At the prompt the session goes on: the reason is said once and
// the window counts as closed by the user from then on (its thread has
// stopped for good), so that it is let go as a closed one is.
void lostCheck() {
  for (AWindow* w : windowSlots) {
    int32_t state = w ? w->state.load(std::memory_order_acquire) : WINDOW_LIVE;
    if (state != WINDOW_LOST && state != WINDOW_DESTROYED) continue;
    aOutputFlushed();
    fputs(state == WINDOW_LOST ? "window lost: the display closed the connection\n"
                               : "window lost: another program destroyed the window\n",
          stderr);
    if (batchRun || fatalExit) aExit(1);
    w->state.store(WINDOW_ENDED, std::memory_order_release);
  }
}

bool windowClosed(const AWindow* w) {
  return w->state.load(std::memory_order_acquire) > WINDOW_OPEN_MAX;
}

// At the prompt: the closed windows leave their slots and stop being
// current, so that the next aOpenWin opens a new one. True when there were
// any. The records stay (the window thread may still be finishing).
bool forgetClosedWindows() {
  bool any = false;
  for (int i = 0; i < WINDOW_SLOTS; i++) {
    AWindow* w = windowSlots[i];
    if (!w || !windowClosed(w)) continue;
    any = true;
    windowSlots[i] = nullptr;
    windowHandles[i].store(0, std::memory_order_release);
    if (currentWindow == w) currentWindow = nullptr;
  }
  return any;
}

// Once a window was opened and none is open: a batch run (or a fatal exit)
// ends the process with exitCode; at the prompt the session goes on without
// the window, and a run waiting on it ends. True when the run was ended.
// A lost window ends a batch run with status 1 at once (lostCheck).
// The losses are looked at after the windows: a window that the count
// takes as closed may have been lost just before, and is then reported.
bool closureCheck() {
  if (windowEverOpened <= 0) return false;
  bool open = false, closed = false;
  for (AWindow* w : windowSlots) {
    open |= w && !windowClosed(w);
    closed |= w && windowClosed(w);
  }
  lostCheck();
  if (open) return false;
  if (batchRun || fatalExit) aExit(exitCode);
  if (!closed || !forgetClosedWindows() || !aRunActive()) return false;
  aRunEnd();
  return true;
}

// Before a fatal exit: the status becomes 1 however the process ends from
// now on, and an opened window stays on the screen until the user has
// closed every one (the wait then ends the process), so that the picture is
// not lost with the error.
void beforeFatalExit() {
  exitCode = 1;
  fatalExit = true;
  if (windowEverOpened <= 0) return;
  windowRefresh(nullptr);
  windowWait(-1);
}

// Copies at most WINDOW_TITLE_MAX characters; a null title is empty.
void copyTitle(char* dst, const char* src) {
  size_t n = 0;
  if (src)
    while (n < WINDOW_TITLE_MAX && src[n]) n++;
  memcpy(dst, src ? src : "", n);
  dst[n] = 0;
}

void* windowThread(void* arg) {
  AWindow* w = (AWindow*)arg;
  uintptr_t handle = platformOpen(w);
  if (!handle) {
    w->shown.store(SHOWN_NEVER, std::memory_order_release);
    return nullptr;
  }
  windowAttach(w, handle);
  WindowState end = platformLoop(w);
  w->state.store(end, std::memory_order_release);
  platformClose(w);
  return nullptr;
}

// Starts the detached window thread; a failure leaves the window
// picture-only, like a missing display.
void startWindowThread(AWindow* w) {
  pthread_t t;
  if (pthread_create(&t, nullptr, windowThread, w) != 0) {
    w->shown.store(SHOWN_NEVER, std::memory_order_release);
    return;
  }
  pthread_detach(t);
}

int freeSlot() {
  for (int i = 0; i < WINDOW_SLOTS; i++)
    if (!windowSlots[i]) return i;
  return -1;
}

// True when aOpenWin can make a picture of this size: positive sides and a
// pixel count whose bytes the allocator can serve.
bool sizeUsable(int32_t width, int32_t height) {
  return width > 0 && height > 0 && (int64_t)width * height <= WINDOW_MAX_PIXELS;
}

// Waits until the window thread has decided whether a native window shows
// (it reads the picture while it creates one); false after a Ctrl-C.
bool windowDecided(AWindow* w) {
  while (w->shown.load(std::memory_order_acquire) == SHOWN_PENDING && !windowClosed(w)) {
    if (aInterrupted) return false;
    sleepMs(WAIT_SLICE_MS);
  }
  return true;
}

// At the prompt, a request larger than the window grows it to cover both
// sizes, the picture's old contents at the top left and the rest black.
// The window thread swaps the picture while it paints nothing, so it never
// reads a half-changed one. False when the size cannot be made (or the
// system has no memory for its picture).
bool growWindow(AWindow* w, int32_t width, int32_t height) {
  int32_t nw = width > w->width ? width : w->width, nh = height > w->height ? height : w->height;
  if (!sizeUsable(nw, nh) || !windowDecided(w)) return false;
  uint32_t* pixels = newPicture(nw, nh);
  if (!pixels) return false;
  for (int32_t y = 0; y < w->height; y++)
    memcpy(pixels + (int64_t)y * nw, w->pixels + (int64_t)y * w->width, (size_t)w->width * 4);
  uint32_t* old = w->pixels;
  bool served = w->shown.load(std::memory_order_acquire) == SHOWN_VISIBLE && !windowClosed(w) &&
                platformResize(w, pixels, nw, nh);
  if (!served) windowSwapPicture(w, pixels, nw, nh);  // no thread reads it
  free(old);
  return true;
}

}  // namespace

void windowSwapPicture(AWindow* w, uint32_t* pixels, int32_t width, int32_t height) {
  w->pixels = pixels;
  w->width = width;
  w->height = height;
}

void windowInstallFatalHook() { aFatalHook = beforeFatalExit; }

uint32_t* newPicture(int32_t width, int32_t height) {
  return (uint32_t*)calloc((size_t)width * (size_t)height, sizeof(uint32_t));
}

AWindow* windowNewRecord(int32_t width, int32_t height, const char* title) {
  uint32_t* pixels = newPicture(width, height);
  if (!pixels) return nullptr;
  AWindow* w = new (aMalloc(sizeof(AWindow))) AWindow;
  copyTitle(w->title, title);
  w->width = width;
  w->height = height;
  w->pixels = pixels;
  w->slot = -1;
  w->keyWrite.store(0);
  w->keyRead.store(0);
  w->state.store(WINDOW_LIVE);
  w->hwnd.store(0);
  w->shown.store(SHOWN_PENDING);
  w->platform = nullptr;
  return w;
}

AWindow* windowByHandle(uintptr_t handle) {
  if (!handle) return nullptr;
  for (int i = 0; i < WINDOW_SLOTS; i++)
    if (windowHandles[i].load(std::memory_order_acquire) == handle) return windowSlots[i];
  return nullptr;
}

void windowAttach(AWindow* w, uintptr_t handle) {
  w->hwnd.store(handle, std::memory_order_release);
  if (w->slot >= 0) windowHandles[w->slot].store(handle, std::memory_order_release);
  w->shown.store(SHOWN_VISIBLE, std::memory_order_release);
}

void keyPush(AWindow* w, int32_t code) {
  Word at = w->keyWrite.load(std::memory_order_relaxed);
  Word next = (at + 1) % WINDOW_KEY_RING_SIZE;
  if (next == w->keyRead.load(std::memory_order_acquire)) return;  // full
  w->keyRing[at] = code;
  w->keyWrite.store(next, std::memory_order_release);
}

// Negative ms waits until every window is closed, but returns at once when
// no window can ever be shown (nothing could close it), after it has
// reported a window lost meanwhile. Every wait returns early after a Ctrl-C
// (waitInterrupted).
void windowWait(Word ms) {
  for (;;) {
    if (waitInterrupted(ms)) return;
    if (ms < 0) {
      if (!anyWindowShowable()) {
        lostCheck();
        return;
      }
      sleepMs(WAIT_SLICE_MS);
    } else if (ms >= WAIT_SLICE_MS) {
      sleepMs(WAIT_SLICE_MS);
      ms -= WAIT_SLICE_MS;
    } else if (ms > 0) {
      sleepMs(ms);
      ms = 0;
    }
    if (waitInterrupted(ms)) return;
    if (closureCheck() || ms == 0) return;
  }
}

void windowPaint(AWindow* w) {
  if (w->state.load(std::memory_order_acquire) > WINDOW_OPEN_MAX) return;
  if (!w->hwnd.load(std::memory_order_acquire)) return;
  platformPaint(w);
}

void windowRefresh(AWindow* w) {
  windowWait(0);
  if (w && w->hwnd.load(std::memory_order_acquire)) {
    windowPaint(w);
    return;
  }
  for (int i = 0; i < WINDOW_SLOTS; i++)
    if (windowSlots[i] && windowHandles[i].load(std::memory_order_acquire))
      windowPaint(windowSlots[i]);
}

// A size the allocator cannot serve (too many pixels, or no memory for its
// picture) or no free slot is reported like a size the existing window
// cannot hold: a run-time error that ends the run (batch status 1), its
// message on stdout as it always read.
Word aOpenWin(Word width, Word height, Word title, Word, Word, Word) {
  int32_t w32 = (int32_t)width, h32 = (int32_t)height;
  if (!batchRun) forgetClosedWindows();
  if (currentWindow) {
    bool fits = currentWindow->width >= w32 && currentWindow->height >= h32;
    if (!fits && (batchRun || !growWindow(currentWindow, w32, h32))) {
      aRunFailure(OPEN_WIN_ERROR, OPEN_WIN_ERROR);
      return 1;
    }
    return 0;
  }
  int slot = freeSlot();
  if (!sizeUsable(w32, h32) || slot < 0) {
    aRunFailure(OPEN_WIN_ERROR, OPEN_WIN_ERROR);
    return 1;
  }
  // The title is read before anything changes: a value that is no string
  // is a run-time error that leaves no half-made window behind.
  size_t n;
  if (title && !aStringLength((const char*)title, WINDOW_TITLE_MAX, &n)) {
    aRuntimeError("invalid memory access");
    return 1;
  }
  char name[WINDOW_TITLE_MAX + 1];
  copyTitle(name, (const char*)title);
  AWindow* w = windowNewRecord(w32, h32, name);
  if (!w) {
    aRunFailure(OPEN_WIN_ERROR, OPEN_WIN_ERROR);
    return 1;
  }
  if (windowEverOpened == -1) windowEverOpened = 1;
  w->slot = slot;
  windowSlots[slot] = w;
  windowHandles[slot].store(0, std::memory_order_release);
  startWindowThread(w);
  windowWait(OPEN_PAUSE_MS);
  currentWindow = w;
  return 0;
}

Word aWait(Word ms, Word, Word, Word, Word, Word) {
  if (ms == -1) {
    if (currentWindow) windowRefresh(currentWindow);
    return 1;
  }
  windowRefresh(nullptr);
  windowWait((int32_t)ms);
  return 0;
}

// Bit 0 of flags takes the key off the queue (otherwise a peek); bit 1
// returns the whole entry rather than its low 16 bits.
Word aInkey(Word flags, Word, Word, Word, Word, Word) {
  windowWait(0);
  AWindow* w = currentWindow;
  if (!w) return 0;
  Word at = w->keyRead.load(std::memory_order_relaxed);
  if (at == w->keyWrite.load(std::memory_order_acquire)) return 0;
  int32_t code = w->keyRing[at];
  if (flags & 1) w->keyRead.store((at + 1) % WINDOW_KEY_RING_SIZE, std::memory_order_release);
  return (flags & 2) ? (Word)code : (Word)(code & 0xffff);
}
