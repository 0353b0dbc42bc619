// Asks a window to close the way a window manager does when its close button is pressed: a
// WM_DELETE_WINDOW message, sent only to a window that takes part in that protocol.
//   wm_delete_window WINDOW_ID
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fputs("usage: wm_delete_window WINDOW_ID\n", stderr);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fputs("wm_delete_window: no X display\n", stderr);
    return 1;
  }
  const Window window = std::strtoul(argv[1], nullptr, 0);
  const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);

  // A window manager only sends the message to a window that lists it in WM_PROTOCOLS.
  bool listed = false;
  Atom* atoms = nullptr;
  int count = 0;
  if (XGetWMProtocols(display, window, &atoms, &count) != 0) {
    for (int i = 0; i < count; ++i) listed = listed || atoms[i] == deleteWindow;
    XFree(atoms);
  }
  if (!listed) {
    std::fputs("wm_delete_window: the window does not take WM_DELETE_WINDOW\n", stderr);
    XCloseDisplay(display);
    return 1;
  }

  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = protocols;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(deleteWindow);
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
  XCloseDisplay(display);
  return 0;
}
