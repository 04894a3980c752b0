/* Asks a window to close the way a window manager does: sends it the
   WM_DELETE_WINDOW message of the WM_PROTOCOLS protocol. With -destroy it
   destroys the window instead, as another program may, without asking.
   Usage: send_close [-destroy] WINDOW-ID (decimal or 0x hex); DISPLAY names
   the server. */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
  int destroy = argc == 3 && strcmp(argv[1], "-destroy") == 0;
  if (argc != 2 + destroy) {
    fprintf(stderr, "usage: send_close [-destroy] WINDOW-ID\n");
    return 2;
  }
  Display* dpy = XOpenDisplay(NULL);
  if (!dpy) {
    fprintf(stderr, "send_close: cannot open display\n");
    return 1;
  }
  Window win = (Window)strtoul(argv[1 + destroy], NULL, 0);
  if (destroy) {
    XDestroyWindow(dpy, win);
  } else {
    XEvent ev = {0};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = win;
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = (long)XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, win, False, NoEventMask, &ev);
  }
  XSync(dpy, False);
  XCloseDisplay(dpy);
  return 0;
}
