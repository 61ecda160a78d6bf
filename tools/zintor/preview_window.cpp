/*
 * Opens an X11 window, wraps it for the SDK and turns its close and key events into one lasting
 * answer. Open takes the steps that can fail in order (connection, window, wrapping) and returns
 * an object only when the last has worked too. The X11 struct owns the connection and the window,
 * so an early return releases whatever exists by then. Events are read nowhere but in
 * CloseRequested, so the preview loop has to call it repeatedly.
 */
#include "preview_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <string>

namespace zintor_cli {
namespace {

// The SDK uses this server when ZINTOR_DISPLAY asks for X11 without DISPLAY.
constexpr const char* kDefaultDisplay = ":0";
constexpr const char* kTitle = "zintor preview (q or close to end)";

}  // namespace

// ZINTOR_DISPLAY decides when it is exactly "headless" or "x11"; with another value, or unset, a
// DISPLAY that is not empty means yes.
bool PreviewWindow::DisplayWanted() {
  const char* choice = std::getenv("ZINTOR_DISPLAY");
  if (choice && std::string(choice) == "headless") return false;
  if (choice && std::string(choice) == "x11") return true;
  const char* display = std::getenv("DISPLAY");
  return display && *display;
}

struct PreviewWindow::X11 {
  Display* display = nullptr;
  Window window = 0;
  Atom deleteWindow = 0;

  // The window belongs to the connection, so it has to be destroyed while the connection is still
  // open.
  ~X11() {
    if (window) XDestroyWindow(display, window);
    if (display) XCloseDisplay(display);
  }
};

std::unique_ptr<PreviewWindow> PreviewWindow::Open(int32_t width, int32_t height) {
  if (!DisplayWanted() || width <= 0 || height <= 0) return nullptr;
  auto x11 = std::make_unique<X11>();
  const char* name = std::getenv("DISPLAY");
  x11->display = XOpenDisplay(name && *name ? name : kDefaultDisplay);
  if (!x11->display) return nullptr;
  const int screen = DefaultScreen(x11->display);
  x11->window = XCreateSimpleWindow(x11->display, RootWindow(x11->display, screen), 0, 0, width, height, 0,
                                    BlackPixel(x11->display, screen), BlackPixel(x11->display, screen));
  XStoreName(x11->display, x11->window, kTitle);
  x11->deleteWindow = XInternAtom(x11->display, "WM_DELETE_WINDOW", False);
  // With this protocol registered, the window manager sends a ClientMessage on close, which
  // CloseRequested recognises, instead of ending the connection itself.
  XSetWMProtocols(x11->display, x11->window, &x11->deleteWindow, 1);
  XSelectInput(x11->display, x11->window, KeyPressMask | StructureNotifyMask);
  XMapWindow(x11->display, x11->window);
  // Waits until the server has handled the requests, so the window exists there before its id is
  // wrapped.
  XSync(x11->display, False);
  std::unique_ptr<PreviewWindow> preview(new PreviewWindow(std::move(x11), width, height));
  // If wrapping failed, preview is destroyed on return, which closes the window and the
  // connection.
  return preview->parent_ ? std::move(preview) : nullptr;
}

PreviewWindow::PreviewWindow(std::unique_ptr<X11> x11, int32_t width, int32_t height)
    : x11_(std::move(x11)), width_(width), height_(height) {
  parent_ = ZintorHost_WrapNativeWindow(static_cast<unsigned long>(x11_->window));
}

PreviewWindow::~PreviewWindow() {
  // The wrapper goes first: it takes the SDK's windows inside ours with it.
  if (parent_) ZintorHost_DestroyWindow(parent_);
}

bool PreviewWindow::CloseRequested() {
  // XPending keeps the loop from blocking, as XNextEvent would wait on an empty queue. Once
  // closed_ is set it stays set and no more events are read.
  while (!closed_ && XPending(x11_->display) > 0) {
    XEvent event;
    XNextEvent(x11_->display, &event);
    if (event.type == ClientMessage && static_cast<Atom>(event.xclient.data.l[0]) == x11_->deleteWindow) closed_ = true;
    if (event.type == DestroyNotify) {
      x11_->window = 0;  // gone already: not to be destroyed again
      closed_ = true;
    }
    if (event.type == KeyPress) {
      // Index 0 asks for the key's symbol without modifiers, so Shift does not matter for q.
      const KeySym key = XLookupKeysym(&event.xkey, 0);
      if (key == XK_q || key == XK_Q || key == XK_Escape) closed_ = true;
    }
  }
  return closed_;
}

}  // namespace zintor_cli
