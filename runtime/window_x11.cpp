// Platform layer for X11 (Xlib): the window thread's display connection, the
// native window, its event loop, and the synchronous paint that the main
// thread asks for.
//
// Only the window thread talks to the X server; it opens its own connection,
// so Xlib needs no thread support. The picture is wrapped in a 32-bit ZPixmap
// image without copying and put 1:1 at the client area's top left corner.
// A paint request from the main thread is a byte on a pipe that the event
// loop polls beside the X connection, plus a request counter; the main thread
// sleeps on a condition until the window thread has put the picture and the
// server has processed it (XSync), so every refreshed frame is shown whole.
// When the window goes (the user's close request, another program
// destroying it, or the server vanishing), the thread marks it ended,
// destroyed or lost and wakes a waiting painter.
//
// Xlib itself is loaded on the first window open, not at process start:
// most runs never open a window, and loading the library and its
// dependencies would cost every run. Each Xlib function used is resolved
// into one table of pointers whose types come from the headers; if the
// library or any function is missing, the window is picture-only, as it is
// without a display. Xlib macros that reach through the Display or XImage
// structs (screen, root window, connection number, image destruction) need
// no symbol.
//
// Built without X11 headers, the layer reports that it cannot show a window,
// and the window stays picture-only.
//
// This layer and window.cpp call each other, as an event source and the
// model it serves do: window.cpp asks it to open, paint, resize and close,
// and its event loop hands what it reads (keys, the picture to swap, the
// window an event names) to window.cpp's windows.
#include "window.h"

#ifdef HAVE_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>

#include <new>

namespace {

// Every Xlib function the layer calls; the table and its loading derive
// from this list.
// clang-format off
#define XLIB_FUNCTIONS(X)                                                       \
  X(XCloseDisplay) X(XCreateColormap) X(XCreateGC) X(XCreateImage)             \
  X(XCreateWindow) X(XDestroyWindow) X(XFlush) X(XFreeGC) X(XInternAtom)       \
  X(XLookupString) X(XMapWindow) X(XMatchVisualInfo) X(XNextEvent)             \
  X(XOpenDisplay) X(XPending) X(XPutImage) X(XRefreshKeyboardMapping)          \
  X(XSetErrorHandler) X(XSetIOErrorHandler) X(XSetWMProtocols) X(XStoreName)   \
  X(XSync) X(XResizeWindow)
// clang-format on

A_DYNAMIC_TABLE(XlibTable, XLIB_FUNCTIONS);

XlibTable xlib;
bool xlibReady;  // every entry of xlib resolved
pthread_once_t xlibOnce = PTHREAD_ONCE_INIT;

// Loads the library and fills the table; on any failure xlibReady stays
// false. The library stays loaded for the rest of the process.
void loadXlib() { xlibReady = xlib.load("libX11.so.6"); }

// Whether Xlib is usable; the first caller loads it, any thread may call.
bool haveXlib() {
  pthread_once(&xlibOnce, loadXlib);
  return xlibReady;
}

struct X11Window {
  Display* dpy;
  Window win;
  GC gc;
  XImage* image;
  Atom wmProtocols, wmDelete;
  bool closed;     // window thread only
  bool destroyed;  // closed because another program destroyed the window
  int wake[2];     // pipe: main thread writes, window thread polls
  pthread_mutex_t lock;
  pthread_cond_t painted;
  uint64_t asked, done;  // paint requests made and served, under lock
  // A larger picture the main thread asks for (platformResize), under lock;
  // growPixels is null once the window thread has put it in place.
  uint32_t* growPixels;
  int32_t growWidth, growHeight;
};

// Keys that enter the queue with a code of their own rather than as text.
struct SpecialKey {
  KeySym sym;
  int32_t code;
};
// clang-format off
const SpecialKey specialKeys[] = {
    {XK_BackSpace, KEY_BACKSPACE},     {XK_Tab, KEY_TAB},
    {XK_ISO_Left_Tab, KEY_TAB},        {XK_Return, KEY_ENTER},
    {XK_KP_Enter, KEY_ENTER},          {XK_Escape, KEY_ESCAPE},
    {XK_Page_Up, KEY_PAGE_UP},         {XK_KP_Page_Up, KEY_PAGE_UP},
    {XK_Page_Down, KEY_PAGE_DOWN},     {XK_KP_Page_Down, KEY_PAGE_DOWN},
    {XK_End, KEY_END},                 {XK_KP_End, KEY_END},
    {XK_Home, KEY_HOME},               {XK_KP_Home, KEY_HOME},
    {XK_Left, KEY_LEFT},               {XK_KP_Left, KEY_LEFT},
    {XK_Right, KEY_RIGHT},             {XK_KP_Right, KEY_RIGHT},
    {XK_Up, KEY_UP},                   {XK_KP_Up, KEY_UP},
    {XK_Down, KEY_DOWN},               {XK_KP_Down, KEY_DOWN},
    {XK_Insert, KEY_INSERT},           {XK_KP_Insert, KEY_INSERT},
    {XK_Delete, KEY_DELETE},           {XK_KP_Delete, KEY_DELETE},
};
// clang-format on
static_assert(sizeof specialKeys / sizeof specialKeys[0] == 26, "special key table");

X11Window* platformOf(AWindow* w) { return (X11Window*)w->platform; }

// The queue code of a key press: a special key's code, a printable
// character as the keyboard layout (shift included) makes it, else 0.
int32_t keyCodeOf(XKeyEvent* e) {
  char text[8];
  KeySym sym = NoSymbol;
  int n = xlib.XLookupString(e, text, sizeof text, &sym, nullptr);
  for (const SpecialKey& k : specialKeys)
    if (k.sym == sym) return k.code;
  unsigned char c = (unsigned char)text[0];
  return (n == 1 && c >= KEY_PRINTABLE_FIRST && c <= KEY_PRINTABLE_LAST) ? c : 0;
}

// Wakes a main thread waiting in platformPaint; called once the window has ended.
void wakePainter(X11Window* x) {
  pthread_mutex_lock(&x->lock);
  pthread_cond_broadcast(&x->painted);
  pthread_mutex_unlock(&x->lock);
}

// Protocol errors (for instance on a window the server already destroyed)
// must not end the process from the window thread.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

// The window whose thread this is (each window's thread has a connection
// of its own, and Xlib reports a lost connection on the thread that used it).
// A key of the thread library rather than a thread_local variable: static
// thread storage would grow every thread's block, the main thread's too, and
// move the cells the listings show.
pthread_key_t windowKey;
pthread_once_t windowKeyOnce = PTHREAD_ONCE_INIT;
void makeWindowKey() { pthread_key_create(&windowKey, nullptr); }
void setThreadWindow(AWindow* w) {
  pthread_once(&windowKeyOnce, makeWindowKey);
  pthread_setspecific(windowKey, w);
}

// The connection is gone: the window is lost, also when it was still being
// made (no painter can wait then). Xlib ends the process if this returns,
// so the window thread parks here and the main thread reports the loss at
// its next wait.
int connectionLost(Display*) {
  AWindow* w = (AWindow*)pthread_getspecific(windowKey);
  if (w) {
    w->state.store(WINDOW_LOST, std::memory_order_release);
    if (w->platform) wakePainter(platformOf(w));
  }
  for (;;) pause();
}

// A 24-bit true-colour visual with the 0x00RRGGBB layout of the picture.
bool pickVisual(Display* dpy, XVisualInfo* info) {
  if (!xlib.XMatchVisualInfo(dpy, DefaultScreen(dpy), 24, TrueColor, info)) return false;
  return info->red_mask == 0xff0000 && info->green_mask == 0xff00 && info->blue_mask == 0xff;
}

Window createWindow(AWindow* w, X11Window* x, XVisualInfo* info) {
  Window root = RootWindow(x->dpy, info->screen);
  XSetWindowAttributes attr = {};
  attr.colormap = xlib.XCreateColormap(x->dpy, root, info->visual, AllocNone);
  attr.background_pixel = 0;
  attr.border_pixel = 0;
  attr.event_mask = ExposureMask | KeyPressMask | StructureNotifyMask;
  unsigned long mask = CWColormap | CWBackPixel | CWBorderPixel | CWEventMask;
  Window win = xlib.XCreateWindow(x->dpy, root, 0, 0, (unsigned)w->width, (unsigned)w->height, 0,
                                  info->depth, InputOutput, info->visual, mask, &attr);
  if (!win) return 0;
  xlib.XStoreName(x->dpy, win, w->title);
  x->wmProtocols = xlib.XInternAtom(x->dpy, "WM_PROTOCOLS", False);
  x->wmDelete = xlib.XInternAtom(x->dpy, "WM_DELETE_WINDOW", False);
  xlib.XSetWMProtocols(x->dpy, win, &x->wmDelete, 1);
  return win;
}

// The picture as a server image: 32 bits per pixel, host byte order, no copy.
XImage* wrapPicture(AWindow* w, X11Window* x, XVisualInfo* info) {
  XImage* image =
      xlib.XCreateImage(x->dpy, info->visual, (unsigned)info->depth, ZPixmap, 0, (char*)w->pixels,
                        (unsigned)w->width, (unsigned)w->height, 32, w->width * 4);
  if (!image) return nullptr;
  if (image->bits_per_pixel != 32) {
    image->data = nullptr;
    XDestroyImage(image);
    return nullptr;
  }
  image->byte_order = LSBFirst;
  return image;
}

bool openPipe(X11Window* x) {
  if (pipe(x->wake) != 0) return false;
  for (int fd : x->wake) fcntl(fd, F_SETFD, FD_CLOEXEC);
  fcntl(x->wake[0], F_SETFL, O_NONBLOCK);
  fcntl(x->wake[1], F_SETFL, O_NONBLOCK);
  return true;
}

void putPicture(AWindow* w, X11Window* x) {
  xlib.XPutImage(x->dpy, x->win, x->gc, x->image, 0, 0, 0, 0, (unsigned)w->width,
                 (unsigned)w->height);
}

// A resize asked for: the picture is swapped while this thread draws
// nothing, the server image is pointed at the new picture (same format,
// new sizes) and the window takes the new size. The paint that follows
// shows it; the waiter is released with that paint.
void serveResize(AWindow* w, X11Window* x) {
  pthread_mutex_lock(&x->lock);
  uint32_t* pixels = x->growPixels;
  pthread_mutex_unlock(&x->lock);
  if (!pixels) return;
  windowSwapPicture(w, pixels, x->growWidth, x->growHeight);
  x->image->data = (char*)pixels;
  x->image->width = w->width;
  x->image->height = w->height;
  x->image->bytes_per_line = w->width * 4;
  xlib.XResizeWindow(x->dpy, x->win, (unsigned)w->width, (unsigned)w->height);
  pthread_mutex_lock(&x->lock);
  x->growPixels = nullptr;
  pthread_mutex_unlock(&x->lock);
}

// Serves the paint requests made so far: draws once, waits for the server,
// then releases every waiter whose request came before the drawing.
void servePaint(AWindow* w, X11Window* x) {
  char drain[64];
  while (read(x->wake[0], drain, sizeof drain) > 0) {
  }
  serveResize(w, x);
  pthread_mutex_lock(&x->lock);
  uint64_t target = x->asked;
  pthread_mutex_unlock(&x->lock);
  putPicture(w, x);
  xlib.XSync(x->dpy, False);
  pthread_mutex_lock(&x->lock);
  x->done = target;
  pthread_cond_broadcast(&x->painted);
  pthread_mutex_unlock(&x->lock);
}

void handleEvent(X11Window* x, XEvent* ev) {
  AWindow* w = windowByHandle(ev->xany.window);
  if (!w) return;
  switch (ev->type) {
    case Expose:
      if (ev->xexpose.count == 0) putPicture(w, x);
      break;
    case KeyPress:
      if (int32_t code = keyCodeOf(&ev->xkey)) keyPush(w, code);
      break;
    case ClientMessage:
      if (ev->xclient.message_type == x->wmProtocols &&
          (Atom)ev->xclient.data.l[0] == x->wmDelete) {
        xlib.XDestroyWindow(x->dpy, x->win);
        x->closed = true;
      }
      break;
    case DestroyNotify:  // the user's close ends the loop before its own destruction arrives
      if (ev->xdestroywindow.window == x->win) x->closed = x->destroyed = true;
      break;
    case MappingNotify: xlib.XRefreshKeyboardMapping(&ev->xmapping); break;
  }
}

bool openResources(AWindow* w, X11Window* x) {
  XVisualInfo info;
  if (!pickVisual(x->dpy, &info)) return false;
  x->win = createWindow(w, x, &info);
  if (!x->win) return false;
  x->image = wrapPicture(w, x, &info);
  if (!x->image || !openPipe(x)) return false;
  x->gc = xlib.XCreateGC(x->dpy, x->win, 0, nullptr);
  return true;
}

// A server that resets when its last client leaves (a bare virtual server)
// refuses connections for a moment while it does; a few short retries ride
// that out. Without DISPLAY there is nothing to retry.
Display* openDisplay() {
  const int tries = 4;
  Display* dpy = xlib.XOpenDisplay(nullptr);
  for (int i = 1; !dpy && i < tries && getenv("DISPLAY"); i++) {
    usleep(50 * 1000);
    dpy = xlib.XOpenDisplay(nullptr);
  }
  return dpy;
}

}  // namespace

uintptr_t platformOpen(AWindow* w) {
  setThreadWindow(w);
  if (!haveXlib()) return 0;
  // The handlers are the process's, and must be in place before the
  // connection's first exchange with the server.
  xlib.XSetErrorHandler(ignoreXError);
  xlib.XSetIOErrorHandler(connectionLost);
  Display* dpy = openDisplay();
  if (!dpy) return 0;
  X11Window* x = new (aMalloc(sizeof(X11Window))) X11Window();
  x->dpy = dpy;
  if (!openResources(w, x)) {
    xlib.XCloseDisplay(dpy);  // also destroys a window already created
    return 0;
  }
  pthread_mutex_init(&x->lock, nullptr);
  pthread_cond_init(&x->painted, nullptr);
  xlib.XMapWindow(dpy, x->win);
  xlib.XFlush(dpy);
  w->platform = x;
  return (uintptr_t)x->win;
}

WindowState platformLoop(AWindow* w) {
  X11Window* x = platformOf(w);
  struct pollfd fds[2] = {{ConnectionNumber(x->dpy), POLLIN, 0}, {x->wake[0], POLLIN, 0}};
  while (!x->closed) {
    while (!x->closed && xlib.XPending(x->dpy)) {
      XEvent ev;
      xlib.XNextEvent(x->dpy, &ev);
      handleEvent(x, &ev);
    }
    if (x->closed) break;
    if (poll(fds, 2, -1) > 0 && (fds[1].revents & POLLIN)) servePaint(w, x);
  }
  return x->destroyed ? WINDOW_DESTROYED : WINDOW_ENDED;
}

// The pipe, lock and record stay: the main thread may still be about to use
// them, and it ends the process at its next wait anyway.
void platformClose(AWindow* w) {
  X11Window* x = platformOf(w);
  xlib.XFreeGC(x->dpy, x->gc);
  x->image->data = nullptr;  // the picture belongs to the window record
  XDestroyImage(x->image);
  xlib.XCloseDisplay(x->dpy);
  wakePainter(x);
}

void platformPaint(AWindow* w) {
  X11Window* x = platformOf(w);
  pthread_mutex_lock(&x->lock);
  uint64_t ticket = ++x->asked;
  pthread_mutex_unlock(&x->lock);
  char one = 1;
  ssize_t sent = write(x->wake[1], &one, 1);  // a full pipe already wakes the thread
  (void)sent;
  pthread_mutex_lock(&x->lock);
  while (x->done < ticket && w->state.load(std::memory_order_acquire) <= WINDOW_OPEN_MAX)
    pthread_cond_wait(&x->painted, &x->lock);
  pthread_mutex_unlock(&x->lock);
}

// A paint request that carries the new picture: the window thread swaps it
// in before it draws (serveResize). When the window goes first, the request
// is taken back, so that the caller swaps the picture itself.
bool platformResize(AWindow* w, uint32_t* pixels, int32_t width, int32_t height) {
  X11Window* x = platformOf(w);
  if (!x) return false;
  pthread_mutex_lock(&x->lock);
  x->growPixels = pixels;
  x->growWidth = width;
  x->growHeight = height;
  pthread_mutex_unlock(&x->lock);
  platformPaint(w);
  pthread_mutex_lock(&x->lock);
  bool served = x->growPixels == nullptr;
  x->growPixels = nullptr;
  pthread_mutex_unlock(&x->lock);
  return served;
}

#else  // no X11 headers: every window is picture-only

uintptr_t platformOpen(AWindow*) { return 0; }
WindowState platformLoop(AWindow*) { return WINDOW_ENDED; }
void platformClose(AWindow*) {}
void platformPaint(AWindow*) {}
bool platformResize(AWindow*, uint32_t*, int32_t, int32_t) { return false; }

#endif
