/*
 * Owns one Xlib connection and turns calls on window ids into X requests, serialised by the
 * connection's mutex. X reports errors asynchronously, so calls whose outcome matters run through
 * Checked, which waits for the server and looks at a counter raised by the process-wide error
 * handler. Pixels travel from a bottom-up bitmap into an image kept for each window, and from
 * there to the server. Incoming events are reduced to close, destroy and resize notices, which the
 * caller applies after the connection's mutex has been released.
 */
#include "platform/x11_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "platform/drawing_surface.h"
#include "platform/environment.h"

namespace platform {
namespace {

constexpr char kLocalDisplay[] = ":0";

// One colour channel of the visual: where its bits sit in a pixel value.
struct Channel {
  // For a 5-bit red with mask 0xF800, shift is 11 and drop is 3. Encoding 255 gives 31 << 11 =
  // 0xF800, and decoding that gives 31 << 3 = 248, so the low bits are lost.
  unsigned long mask = 0;
  int shift = 0;
  int drop = 0;  // low bits of an 8-bit sample the channel cannot hold

  explicit Channel(unsigned long m = 0) : mask(m) {
    if (m == 0) return;
    shift = std::countr_zero(m);
    drop = std::max(0, 8 - std::popcount(m));
  }
  unsigned long Encode(uint8_t v) const { return (static_cast<unsigned long>(v) >> drop) << shift; }
  uint8_t Decode(unsigned long pixel) const {
    const unsigned long v = (pixel & mask) >> shift;
    // Channels narrower than 8 bits are shifted up to the 8-bit range; wider ones lose their
    // lowest bits.
    return static_cast<uint8_t>(drop > 0 ? v << drop : v >> (std::popcount(mask) - 8));
  }
};

// The image a window's pixels go through: in shared memory where the server
// offers it, else in ordinary memory sent with each put.
struct Backing {
  XImage* image = nullptr;
  // The server's attachment refers to this record, and detaching needs it again, so it lives as
  // long as the image.
  XShmSegmentInfo segment{};
  bool shared = false;
};

// Errors arrive through one process-wide handler; those of other
// connections (the application's own toolkit) go to the handler before ours.
struct ErrorRouting {
  std::mutex mutex;
  // Maps each of our open connections to the error counter in its State. A display that is not
  // listed belongs to someone else.
  std::map<Display*, int*> counters;
  XErrorHandler previous = nullptr;
};

// Kept to the end of the process: connections may close during exit, after
// any static of ours would have gone.
ErrorRouting& Routing() {
  static auto* routing = new ErrorRouting();
  return *routing;
}

int OnXError(Display* display, XErrorEvent* error) {
  ErrorRouting& routing = Routing();
  XErrorHandler previous;
  {
    std::lock_guard<std::mutex> lock(routing.mutex);
    auto it = routing.counters.find(display);
    // The handler runs inside a call made under the connection's lock, so
    // the counter is that call's to change.
    if (it != routing.counters.end()) return ++*it->second, 0;
    // Copied under the lock and called after its release, so the other handler never runs while
    // the routing is locked.
    previous = routing.previous;
  }
  return previous ? previous(display, error) : 0;
}

void InitialiseXlib() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Xlib must be told about threads before it is used from several of them, so this precedes the
    // opening of a connection.
    XInitThreads();
    ErrorRouting& routing = Routing();
    // Held while the handler is installed, so an error arriving on another thread cannot read the
    // previous handler before it has been stored.
    std::lock_guard<std::mutex> lock(routing.mutex);
    routing.previous = XSetErrorHandler(OnXError);
  });
}

}  // namespace

struct X11Display::State {
  // Held by the public operations for as long as they use the connection. It also keeps the error
  // counter tied to one Checked call at a time.
  std::mutex mutex;
  Display* display = nullptr;
  int screen = 0;
  Visual* visual = nullptr;
  int depth = 0;
  ::Window root = 0;
  // The screen's default context, owned by the connection, so it is not freed separately.
  GC gc = nullptr;
  Channel red, green, blue;
  Atom wmProtocols = 0, wmDeleteWindow = 0, netWmName = 0, utf8String = 0;
  // Starts as what the server claims to support and turns false for good once attaching a segment
  // fails.
  bool sharedMemory = false;
  int errors = 0;
  // Keyed by window id; an entry appears at the first Present and goes with the window or the
  // connection.
  std::map<uint64_t, std::unique_ptr<Backing>> backings;

  // Runs Xlib calls and waits for the server's verdict on them.
  template <typename F>
  bool Checked(F&& calls) {
    // The caller must hold the mutex. Requests are only queued when made, so without the round
    // trip below an error could arrive after the result had been returned.
    errors = 0;
    calls();
    XSync(display, False);
    return errors == 0;
  }

  // Returns null when no image can be made; the caller must hold the mutex, because attaching goes
  // through Checked.
  std::unique_ptr<Backing> MakeBacking(int32_t width, int32_t height);
  void FreeBacking(Backing& backing);
  void Fill(XImage* image, const DibSection& pixels) const;
};

std::unique_ptr<Backing> X11Display::State::MakeBacking(int32_t width, int32_t height) {
  auto backing = std::make_unique<Backing>();
  XShmSegmentInfo& segment = backing->segment;
  if (sharedMemory) {
    // Created without pixel memory, since the row length Xlib chooses decides how large the
    // segment must be.
    XImage* image = XShmCreateImage(display, visual, depth, ZPixmap, nullptr, &segment, width, height);
    if (image) {
      segment.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * height, IPC_CREAT | 0600);
      // shmat reports failure as the address -1, not as null; a failed shmget is given the same
      // value so that one test covers both.
      void* address = segment.shmid >= 0 ? shmat(segment.shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
      if (address != reinterpret_cast<void*>(-1)) {
        segment.shmaddr = image->data = static_cast<char*>(address);
        segment.readOnly = False;
        // XShmAttach only queues a request, so the server's refusal shows up solely through the
        // error counter.
        const bool attached = Checked([&] { XShmAttach(display, &segment); });
        // Marked for removal now: it goes when both sides have detached.
        shmctl(segment.shmid, IPC_RMID, nullptr);
        if (attached) {
          backing->image = image;
          backing->shared = true;
          return backing;
        }
        shmdt(address);
        // A server that cannot attach our memory (a remote one) never will.
        sharedMemory = false;
      } else if (segment.shmid >= 0) {
        // The segment exists but was never mapped; without removal it would outlast the process.
        shmctl(segment.shmid, IPC_RMID, nullptr);
      }
      // Frees the image structure only: destroying a shared image leaves its pixel memory alone.
      // Control then falls through to an ordinary image.
      XDestroyImage(image);
    }
  }
  // Rows are padded to 32 bits, and a row length of 0 lets Xlib work it out.
  XImage* image = XCreateImage(display, visual, depth, ZPixmap, 0, nullptr, width, height, 32, 0);
  if (!image) return nullptr;
  // Must come from malloc, because XDestroyImage later releases it with free.
  image->data = static_cast<char*>(std::malloc(static_cast<size_t>(image->bytes_per_line) * height));
  if (!image->data) {
    XDestroyImage(image);
    return nullptr;
  }
  backing->image = image;
  return backing;
}

void X11Display::State::FreeBacking(Backing& backing) {
  if (backing.shared) {
    // The server detaches first, and the sync makes sure it has done so before our mapping goes.
    // The image structure is destroyed before shmdt, while its data pointer is still valid.
    XShmDetach(display, &backing.segment);
    XSync(display, False);
    XDestroyImage(backing.image);
    shmdt(backing.segment.shmaddr);
  } else {
    XDestroyImage(backing.image);  // frees the pixel memory as well
  }
}

// The image must have the bitmap's width and height; Present replaces the backing when they
// differ.
void X11Display::State::Fill(XImage* image, const DibSection& pixels) const {
  const int32_t width = pixels.Width(), height = pixels.Height();
  // With 32-bit pixels in the machine's own byte order, a whole pixel can be stored as one
  // integer. Other layouts go through XPutPixel, which is slower but handles any depth and order.
  const bool direct = image->bits_per_pixel == 32 &&
                      image->byte_order == (std::endian::native == std::endian::little ? LSBFirst : MSBFirst);
  for (int32_t y = 0; y < height; ++y) {
    // Bottom-up bitmap: displayed row y is memory row height - 1 - y.
    const uint8_t* src = pixels.Bits() + static_cast<ptrdiff_t>(height - 1 - y) * pixels.Stride();
    if (direct) {
      // Image rows run from the top, so only the source row is flipped.
      auto* dst = reinterpret_cast<uint32_t*>(image->data + static_cast<ptrdiff_t>(y) * image->bytes_per_line);
      for (int32_t x = 0; x < width; ++x)
        dst[x] =
            static_cast<uint32_t>(blue.Encode(src[3 * x]) | green.Encode(src[3 * x + 1]) | red.Encode(src[3 * x + 2]));
    } else {
      for (int32_t x = 0; x < width; ++x)
        XPutPixel(image, x, y, blue.Encode(src[3 * x]) | green.Encode(src[3 * x + 1]) | red.Encode(src[3 * x + 2]));
    }
  }
}

std::shared_ptr<X11Display> X11Display::Open() {
  InitialiseXlib();
  // Asked for a screen without DISPLAY: the local server's first one.
  const std::string name = GetEnvironment("DISPLAY", kLocalDisplay);
  Display* display = XOpenDisplay(name.c_str());
  if (!display) return nullptr;
  auto state = std::make_unique<State>();
  State& s = *state;
  s.display = display;
  s.screen = DefaultScreen(display);
  s.visual = DefaultVisual(display, s.screen);
  s.depth = DefaultDepth(display, s.screen);
  s.root = RootWindow(display, s.screen);
  s.gc = DefaultGC(display, s.screen);
  // The masks come from the visual, so the same encoding serves screens with different channel
  // orders and widths.
  s.red = Channel(s.visual->red_mask);
  s.green = Channel(s.visual->green_mask);
  s.blue = Channel(s.visual->blue_mask);
  s.wmProtocols = XInternAtom(display, "WM_PROTOCOLS", False);
  s.wmDeleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
  s.netWmName = XInternAtom(display, "_NET_WM_NAME", False);
  s.utf8String = XInternAtom(display, "UTF8_STRING", False);
  // Tells only that the extension is present. Whether the server can reach our memory is found out
  // in MakeBacking.
  s.sharedMemory = XShmQueryExtension(display);
  {
    ErrorRouting& routing = Routing();
    std::lock_guard<std::mutex> lock(routing.mutex);
    // State lives on the heap, so this address stays valid when the owning pointer moves into the
    // X11Display.
    routing.counters[display] = &s.errors;
  }
  return std::shared_ptr<X11Display>(new X11Display(std::move(state)));
}

X11Display::X11Display(std::unique_ptr<State> state) : state_(std::move(state)) {}

X11Display::~X11Display() {
  State& s = *state_;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    // Freeing shared images sends requests, so it has to happen before the connection is closed.
    for (auto& [window, backing] : s.backings) s.FreeBacking(*backing);
    s.backings.clear();
    XCloseDisplay(s.display);
  }
  ErrorRouting& routing = Routing();
  std::lock_guard<std::mutex> lock(routing.mutex);
  // Removed only after closing, so errors raised by the last requests still count as ours and do
  // not reach the application's handler. The State they are counted in lives until this destructor
  // has finished.
  routing.counters.erase(s.display);
}

uint64_t X11Display::CreateWindow(uint64_t parent, const WindowRect& client, const std::string& title, bool topLevel,
                                  bool visible) {
  State& s = *state_;
  std::lock_guard<std::mutex> lock(s.mutex);
  XSetWindowAttributes attributes{};
  attributes.background_pixel = BlackPixel(s.display, s.screen);
  // Border and colormap are given explicitly because a parent from another toolkit may use a
  // different visual or depth, and inheriting them from it would make the server refuse the
  // window.
  attributes.border_pixel = 0;
  attributes.colormap = DefaultColormap(s.display, s.screen);
  // Asks for the resize and destroy notices that TakeEvents reads. Close requests are sent
  // directly to the window's creator and need no mask.
  attributes.event_mask = StructureNotifyMask;
  ::Window window = 0;
  // The server refuses empty windows; a 1 x 1 one stands for an empty client area.
  const bool created = s.Checked([&] {
    // Parent 0 means the root window, which makes the new window top-level on the screen.
    window = XCreateWindow(s.display, parent ? parent : s.root, client.x, client.y,
                           static_cast<unsigned>(std::max(1, client.width)),
                           static_cast<unsigned>(std::max(1, client.height)), 0, s.depth, InputOutput, s.visual,
                           CWBackPixel | CWBorderPixel | CWColormap | CWEventMask, &attributes);
  });
  if (!created || window == 0) return 0;
  if (topLevel) {
    // The title is set twice: the old property for window managers that know only that one, and
    // the UTF-8 property for the others.
    XStoreName(s.display, window, title.c_str());
    XChangeProperty(s.display, window, s.netWmName, s.utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
    // Asks the window manager to send a message when the user closes the window; without it,
    // closing would usually cut the whole connection.
    XSetWMProtocols(s.display, window, &s.wmDeleteWindow, 1);
    // Placed where asked, not where the window manager would like.
    XSizeHints hints{};
    // The position hints take effect only if they are in place before the window is mapped.
    hints.flags = USPosition | PPosition;
    hints.x = client.x, hints.y = client.y;
    XSetWMNormalHints(s.display, window, &hints);
  }
  if (visible) XMapWindow(s.display, window);
  // Sends the queued requests without waiting for their outcome, so a failure after the creation
  // itself is not reported here.
  XFlush(s.display);
  return window;
}

void X11Display::DestroyWindow(uint64_t window) {
  State& s = *state_;
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.backings.find(window);
  // A window never drawn into has no backing, so finding none is normal.
  if (it != s.backings.end()) {
    s.FreeBacking(*it->second);
    s.backings.erase(it);
  }
  // Gone already when its parent went first; the error is expected then.
  s.Checked([&] { XDestroyWindow(s.display, window); });
}

bool X11Display::WindowExists(uint64_t window) {
  State& s = *state_;
  std::lock_guard<std::mutex> lock(s.mutex);
  XWindowAttributes attributes;
  Status status = 0;
  // Both tests are needed: the server must report no error and Xlib must have filled in the
  // attributes.
  return s.Checked([&] { status = XGetWindowAttributes(s.display, window, &attributes); }) && status != 0;
}

uint64_t X11Display::ParentOf(uint64_t window) {
  State& s = *state_;
  std::lock_guard<std::mutex> lock(s.mutex);
  ::Window root = 0, parent = 0;
  ::Window* children = nullptr;
  unsigned count = 0;
  const bool ok = s.Checked([&] { XQueryTree(s.display, window, &root, &parent, &children, &count); });
  // Xlib allocates the list of children even though only the parent is wanted, so it is released
  // here.
  if (children) XFree(children);
  return ok ? parent : 0;
}

void X11Display::SetVisible(uint64_t window, bool visible) {
  State& s = *state_;
  std::lock_guard<std::mutex> lock(s.mutex);
  if (visible)
    XMapWindow(s.display, window);
  else
    XUnmapWindow(s.display, window);
  XFlush(s.display);
}

void X11Display::SetTitle(uint64_t window, const std::string& title) {
  State& s = *state_;
  std::lock_guard<std::mutex> lock(s.mutex);
  XStoreName(s.display, window, title.c_str());
  XFlush(s.display);
}

void X11Display::MoveResize(uint64_t window, const WindowRect& client) {
  State& s = *state_;
  std::lock_guard<std::mutex> lock(s.mutex);
  // The size is raised to at least 1 as in CreateWindow, because the server refuses a zero width
  // or height.
  XMoveResizeWindow(s.display, window, client.x, client.y, static_cast<unsigned>(std::max(1, client.width)),
                    static_cast<unsigned>(std::max(1, client.height)));
  XFlush(s.display);
}

void X11Display::Resize(uint64_t window, int32_t width, int32_t height) {
  State& s = *state_;
  std::lock_guard<std::mutex> lock(s.mutex);
  XResizeWindow(s.display, window, static_cast<unsigned>(std::max(1, width)),
                static_cast<unsigned>(std::max(1, height)));
  // Waits until the server has processed the request, where MoveResize merely sends it.
  XSync(s.display, False);
}

void X11Display::Present(uint64_t window, const DibSection& pixels) {
  State& s = *state_;
  const int32_t width = pixels.Width(), height = pixels.Height();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Inserts an empty entry for a window not drawn before; the failure path below has to erase it,
  // since other methods dereference every entry.
  auto& backing = s.backings[window];
  // The image is reused from frame to frame while the size stays the same, so a segment or buffer
  // is allocated only after a resize.
  if (backing && (backing->image->width != width || backing->image->height != height)) {
    s.FreeBacking(*backing);
    backing.reset();
  }
  if (!backing) backing = s.MakeBacking(width, height);
  // Without an image this frame is not shown. The caller's surface still holds the pixels, and the
  // next Present tries again.
  if (!backing) {
    s.backings.erase(window);
    return;
  }
  s.Fill(backing->image, pixels);
  const auto w = static_cast<unsigned>(width), h = static_cast<unsigned>(height);
  if (backing->shared)
    XShmPutImage(s.display, window, s.gc, backing->image, 0, 0, 0, 0, w, h, False);
  else
    XPutImage(s.display, window, s.gc, backing->image, 0, 0, 0, 0, w, h);
  // The next frame overwrites the shared image, so the server must be done with it.
  XSync(s.display, False);
}

bool X11Display::Read(uint64_t window, WindowPixels* pixels) {
  State& s = *state_;
  std::lock_guard<std::mutex> lock(s.mutex);
  const ::Window target = window ? window : s.root;
  XWindowAttributes attributes;
  XImage* image = nullptr;
  // Size query and copy share one check, so a window that vanishes between them gives a failure
  // and not a stale size. The attributes are used only when the query succeeded.
  const bool ok = s.Checked([&] {
    if (XGetWindowAttributes(s.display, target, &attributes))
      image = XGetImage(s.display, target, 0, 0, static_cast<unsigned>(attributes.width),
                        static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  });
  if (!ok || !image) {
    // An image can exist even though an error was counted, and it must be freed then too.
    if (image) XDestroyImage(image);
    return false;
  }
  pixels->width = image->width;
  pixels->height = image->height;
  // Rows are packed without padding: in an image 10 wide, pixel (2, 1) starts at byte (10 + 2) * 3
  // = 36.
  pixels->bgr.resize(static_cast<size_t>(image->width) * image->height * 3);
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      const unsigned long value = XGetPixel(image, x, y);
      uint8_t* out = pixels->bgr.data() + (static_cast<size_t>(y) * image->width + x) * 3;
      // Stored as blue, green, red, the order WindowPixels promises, whatever the order in the
      // visual.
      out[0] = s.blue.Decode(value), out[1] = s.green.Decode(value), out[2] = s.red.Decode(value);
    }
  }
  XDestroyImage(image);
  return true;
}

WindowRect X11Display::ScreenRect() {
  State& s = *state_;
  std::lock_guard<std::mutex> lock(s.mutex);
  return WindowRect{0, 0, DisplayWidth(s.display, s.screen), DisplayHeight(s.display, s.screen)};
}

std::vector<NativeEvent> X11Display::TakeEvents() {
  State& s = *state_;
  // Events are collected and returned instead of being handled here. Handling a close destroys the
  // window, which locks this same mutex again.
  std::vector<NativeEvent> events;
  std::lock_guard<std::mutex> lock(s.mutex);
  // XNextEvent blocks on an empty queue, so it is called only when an event is known to be
  // waiting.
  while (XPending(s.display) > 0) {
    XEvent event;
    XNextEvent(s.display, &event);
    switch (event.type) {
      case ClientMessage:
        // Window managers use one message type for several protocols and name the one meant in the
        // first data word. Anything but the close protocol is ignored.
        if (event.xclient.message_type == s.wmProtocols &&
            static_cast<Atom>(event.xclient.data.l[0]) == s.wmDeleteWindow)
          events.push_back(NativeEvent{NativeEvent::Kind::CloseRequested, event.xclient.window});
        break;
      case DestroyNotify:
        // Uses the window that was destroyed, which need not be the one the event was reported to.
        events.push_back(NativeEvent{NativeEvent::Kind::Destroyed, event.xdestroywindow.window});
        break;
      case ConfigureNotify:
        events.push_back(NativeEvent{NativeEvent::Kind::Resized, event.xconfigure.window, event.xconfigure.width,
                                     event.xconfigure.height});
        break;
      default:
        break;
    }
  }
  return events;
}

bool X11Display::SendCloseRequest(uint64_t window) {
  State& s = *state_;
  std::lock_guard<std::mutex> lock(s.mutex);
  XEvent event{};
  // Builds the same message a window manager sends, so it comes back through TakeEvents as a close
  // request.
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = s.wmProtocols;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(s.wmDeleteWindow);
  event.xclient.data.l[1] = CurrentTime;
  Status sent = 0;
  // With no event mask the message goes to the client that created the window. A zero status means
  // Xlib could not encode it, which the server's error count would not show.
  return s.Checked([&] { sent = XSendEvent(s.display, window, False, NoEventMask, &event); }) && sent != 0;
}

void X11Display::StopSharingMemory() {
  State& s = *state_;
  std::lock_guard<std::mutex> lock(s.mutex);
  s.sharedMemory = false;
  // The images already made are dropped as well, so the next Present of each window builds one in
  // ordinary memory.
  for (auto& [window, backing] : s.backings) s.FreeBacking(*backing);
  s.backings.clear();
}

}  // namespace platform
