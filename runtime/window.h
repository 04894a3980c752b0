// Window record, key queue and the seam between the window bookkeeping
// (window.cpp, platform-free) and the platform layer (window_x11.cpp).
//
// The main thread owns the picture and the read side of the key queue; the
// window thread owns the native window, paints the picture and writes the key
// queue. Fields that cross threads are atomics; nothing here takes a lock.
// The platform layer keeps its own per-window data behind `platform`.
#pragma once
#include <atomic>

#include "runtime.h"

enum {
  WINDOW_SLOTS = 16,
  WINDOW_KEY_RING_SIZE = 1024,
  WINDOW_TITLE_MAX = 63,
};

// Whether the platform could show a window: decided once by its thread.
enum WindowShown : int32_t {
  SHOWN_PENDING = 0,  // the thread is still creating the native window
  SHOWN_VISIBLE = 1,  // a native window exists (or existed)
  SHOWN_NEVER = -1,   // no display or creation failed: picture only
};

// Codes that special keys put into the key queue; a printable character
// (KEY_PRINTABLE_FIRST to KEY_PRINTABLE_LAST) enters as its own code. Right
// comes before Up on purpose: scripts rely on these exact values.
enum WindowKeyCode : int32_t {
  KEY_BACKSPACE = 8,
  KEY_TAB = 9,
  KEY_ENTER = 10,
  KEY_ESCAPE = 27,
  KEY_PRINTABLE_FIRST = 0x20,
  KEY_PRINTABLE_LAST = 0x7E,
  KEY_PAGE_UP = 0x1020,
  KEY_PAGE_DOWN = 0x1021,
  KEY_END = 0x1022,
  KEY_HOME = 0x1023,
  KEY_LEFT = 0x1024,
  KEY_RIGHT = 0x1025,
  KEY_UP = 0x1026,
  KEY_DOWN = 0x1027,
  KEY_INSERT = 0x1028,
  KEY_DELETE = 0x1029,
};

// AWindow::state: the window thread moves it once, from live to one of the
// ends. Only the user's close is a normal end; the other two end a batch
// run with status 1 and a message (lostCheck, window.cpp), and at the prompt
// the main thread moves them on to WINDOW_ENDED once it has said why.
enum WindowState : int32_t {
  WINDOW_LIVE = 0,       // from creation until the thread has left its event loop
  WINDOW_OPEN_MAX = 1,   // a window counts as open while its state is at most this
  WINDOW_ENDED = 2,      // the user closed the window
  WINDOW_LOST = 3,       // the display closed the connection (the server went away)
  WINDOW_DESTROYED = 4,  // another program destroyed the window
};

struct AWindow {
  char title[WINDOW_TITLE_MAX + 1];
  int32_t width, height;
  uint32_t* pixels;  // width * height pixels 0x00RRGGBB, row by row from the top
  int32_t slot;      // index in windowSlots
  int32_t keyRing[WINDOW_KEY_RING_SIZE];
  std::atomic<Word> keyWrite;   // written by the window thread only
  std::atomic<Word> keyRead;    // written by the main thread only
  std::atomic<int32_t> state;   // WindowState
  std::atomic<uintptr_t> hwnd;  // native window handle, 0 until created
  std::atomic<int32_t> shown;   // WindowShown
  void* platform;               // the platform layer's data; set before hwnd is published
};

extern AWindow* windowSlots[WINDOW_SLOTS];
extern std::atomic<uintptr_t> windowHandles[WINDOW_SLOTS];

// A fresh record with a black picture of width x height, not in any slot and
// without a thread: aOpenWin's steps before the window goes live, and the
// way headless tests get a picture. Sizes must be positive and their product
// at most WINDOW_MAX_PIXELS. Null when the system has no memory for the
// picture. Pictures come from the system heap (newPicture; free releases
// them), not from the size classes, which keep what they are given back.
enum : int64_t { WINDOW_MAX_PIXELS = (int64_t)1 << 28 };
AWindow* windowNewRecord(int32_t width, int32_t height, const char* title);
// A black picture of width x height pixels, or null.
uint32_t* newPicture(int32_t width, int32_t height);
// The record whose native window is `handle`, or null.
AWindow* windowByHandle(uintptr_t handle);
// Appends a key code to w's queue; drops it when 1023 codes are unread.
// Window thread only (or a single producer in tests).
void keyPush(AWindow* w, int32_t code);
// Makes the native window show the current picture; returns after it has.
void windowPaint(AWindow* w);
// Puts a new picture of width x height in place of w's (the caller frees
// the old one). Only where no other thread reads the picture: the window
// thread while it serves a resize, or the main thread when no native window
// is served.
void windowSwapPicture(AWindow* w, uint32_t* pixels, int32_t width, int32_t height);
// Called by the platform layer on the window thread once the native window
// exists: publishes the handle so the main thread starts painting it.
void windowAttach(AWindow* w, uintptr_t handle);

// Drawing core on an explicit window (the built-ins pass currentWindow).
void drawText(AWindow* w, int64_t x, int64_t y, uint32_t fg, uint32_t bg, const char* s);
extern const unsigned char fontGlyphs[96 * 16];

// ---- Platform layer (window_x11.cpp) --------------------------------------
// All but platformPaint run on the window thread.
// Creates and shows the native window for w; returns its handle, or 0 when
// there is no display or creation failed (the window is then picture-only).
// A connection lost while it does never returns here either: the layer
// stores WINDOW_LOST itself, as in platformLoop.
uintptr_t platformOpen(AWindow* w);
// Serves events until the window has gone: WINDOW_ENDED when the user
// closed it, WINDOW_DESTROYED when another program destroyed it. A lost
// connection never returns here: the layer stores WINDOW_LOST itself.
WindowState platformLoop(AWindow* w);
// Releases the native resources after the loop, then wakes a main thread
// that may be waiting in platformPaint (the state has already left WINDOW_LIVE).
void platformClose(AWindow* w);
// Main thread: asks the window thread to draw the whole picture and waits
// until it has, or until the window has gone.
void platformPaint(AWindow* w);
// Main thread: has the window thread put `pixels` (width x height) in place
// of the picture (windowSwapPicture), resize the native window to it and
// paint it; returns after it has. False when the window went first (or
// there is none): the caller then swaps the picture itself.
bool platformResize(AWindow* w, uint32_t* pixels, int32_t width, int32_t height);
