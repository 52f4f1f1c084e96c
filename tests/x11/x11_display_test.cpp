// The X11 display through its interface, on a private Xvfb, with and without a window manager:
// what a window manager and the user see of our windows, and what comes back to the core.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/sync.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <unistd.h>
#if defined(__SANITIZE_ADDRESS__)
#define X11TEST_LEAK_CHECKER 1
#include <sanitizer/lsan_interface.h>
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define X11TEST_LEAK_CHECKER 1
#include <sanitizer/lsan_interface.h>
#endif
#endif

#include <algorithm>
#include <climits>
#include <cstdint>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#include "display/x11/x11_display.h"
#include "display/x11/x11_keys.h"
#include "winapi.h"
#include "utf.h"
#include "x11_driver.h"

namespace {

using winsys::display::FrameStyle;
using winsys::display::Rect;
using winsys::display::ShowState;
using winsys::display::SurfaceId;

struct KeyEvent {
  uint32_t vk;
  bool down;
  bool repeat;
  uint32_t modifiers;
};

struct ButtonEvent {
  winsys::display::MouseButton button;
  bool down;
  int x, y;
};

struct ConfigureEvent {
  Rect client;
  ShowState state;
};

// Records what the display reports, as the core would receive it.
class Recorder : public winsys::display::DisplayEvents {
 public:
  void OnPointerMove(SurfaceId, int x, int y, uint32_t) override {
    last_move_x = x;
    last_move_y = y;
    ++moves;
  }
  void OnPointerButton(SurfaceId, winsys::display::MouseButton button, bool down, int x, int y,
                       uint32_t) override {
    buttons.push_back({button, down, x, y});
    order += 'B';
  }
  void OnPointerLeave(SurfaceId) override { ++leaves; }
  void OnKey(SurfaceId, uint32_t vk, bool down, bool repeat, uint32_t modifiers) override {
    keys.push_back({vk, down, repeat, modifiers});
  }
  void OnText(SurfaceId, const std::u16string& t) override { text += t; }
  void OnExpose(SurfaceId, const Rect&) override { ++exposes; }
  void OnConfigure(SurfaceId, const Rect& client, ShowState state) override {
    configures.push_back({client, state});
    order += 'C';
  }
  void OnCloseRequest(SurfaceId surface) override { closed.push_back(surface); }
  void OnFocus(SurfaceId surface, bool focused) override {
    if (focused)
      focus = surface;
    else if (focus == surface)
      focus = 0;
  }

  int moves = 0, last_move_x = -1, last_move_y = -1, leaves = 0, exposes = 0;
  std::vector<ButtonEvent> buttons;
  std::vector<KeyEvent> keys;
  std::u16string text;
  std::vector<ConfigureEvent> configures;
  std::string order;  // 'B' for each button, 'C' for each configure, as they came
  std::vector<SurfaceId> closed;
  SurfaceId focus = 0;
};

FrameStyle MainStyle() {
  FrameStyle style;
  style.sizeable = true;  // a sizeable frame with only the close box
  return style;
}

FrameStyle BoxStyle() {
  FrameStyle style;
  style.dialog = true;
  style.modal = true;
  style.taskbar = false;
  return style;
}

class X11DisplayTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    std::string missing = x11test::MissingTools(GetParam());
    if (!missing.empty()) GTEST_SKIP() << missing;
    server_ = std::make_unique<x11test::XServer>(GetParam());
    setenv("DISPLAY", server_->name().c_str(), 1);
    std::string error;
    display_ = winsys::x11::CreateX11Display(&error);
    ASSERT_TRUE(display_) << error;
    display_->SetEventSink(&events_);
    dpy_ = server_->dpy();
  }

  bool wm() const { return GetParam(); }

  // Runs the display's loop until `done` holds or 5 s pass.
  bool PumpUntil(const std::function<bool()>& done) {
    return x11test::WaitFor(
        [&] {
          display_->Wait(10);
          return done();
        },
        5000);
  }

  void PumpFor(int ms) {
    x11test::WaitFor(
        [&] {
          display_->Wait(10);
          return false;
        },
        ms);
  }

  // A shown top level titled `title`, and its X window.
  SurfaceId Show(const std::string& title, const FrameStyle& style, const Rect& client,
                 SurfaceId owner = 0, ShowState state = ShowState::kNormal, bool activate = true) {
    SurfaceId id = display_->CreateSurface(style, client, owner);
    display_->SetTitle(id, utf::Utf8ToUtf16(title));
    display_->SetShowState(id, state, activate);
    return id;
  }

  Window WindowOf(const std::string& title) {
    Window w = 0;
    PumpUntil([&] {
      auto shown = x11test::FindShown(dpy_, title);
      if (!shown.empty()) w = shown[0];
      return w != 0;
    });
    return w;
  }

  // Waits for the window to be shown, painted and focused, so that input reaches it.
  void Present(SurfaceId id, const Rect& client, uint32_t argb) {
    cairo_surface_t* store =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, client.Width(), client.Height());
    cairo_t* cr = cairo_create(store);
    cairo_set_source_rgb(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                         (argb & 0xFF) / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    display_->Present(id, store, Rect{0, 0, client.Width(), client.Height()});
    cairo_surface_destroy(store);
  }

  std::unique_ptr<x11test::XServer> server_;
  std::unique_ptr<winsys::display::Display> display_;
  Recorder events_;
  ::Display* dpy_ = nullptr;
};

const Rect kClient{200, 150, 200 + 274, 150 + 131};

TEST_P(X11DisplayTest, ATopLevelTellsTheWindowManagerWhoAndWhatItIs) {
  Show("Form1", MainStyle(), kClient);
  Window w = WindowOf("Form1");
  ASSERT_NE(w, 0u);

  EXPECT_EQ(x11test::TextProperty(dpy_, w, "_NET_WM_NAME"), "Form1");
  EXPECT_EQ(x11test::TextProperty(dpy_, w, "WM_NAME"), "Form1");
  XClassHint class_hint{};
  ASSERT_TRUE(XGetClassHint(dpy_, w, &class_hint));
  // Named after the executable, the class capitalised.
  char exe[4096] = "";
  ASSERT_GT(readlink("/proc/self/exe", exe, sizeof(exe) - 1), 0);
  std::string name = std::strrchr(exe, '/') + 1;
  std::string capitalised = name;
  capitalised[0] = static_cast<char>(std::toupper(capitalised[0]));
  EXPECT_EQ(class_hint.res_name, name);
  EXPECT_EQ(class_hint.res_class, capitalised);
  XFree(class_hint.res_name);
  XFree(class_hint.res_class);
  EXPECT_EQ(x11test::Longs(dpy_, w, "_NET_WM_PID"), std::vector<long>{getpid()});
  char host[256] = "";
  gethostname(host, sizeof(host) - 1);
  EXPECT_EQ(x11test::TextProperty(dpy_, w, "WM_CLIENT_MACHINE"), host);
  EXPECT_TRUE(x11test::HasAtom(dpy_, w, "WM_PROTOCOLS", "WM_DELETE_WINDOW"));
  EXPECT_TRUE(x11test::HasAtom(dpy_, w, "WM_PROTOCOLS", "_NET_WM_PING"));
  EXPECT_TRUE(x11test::HasAtom(dpy_, w, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL"));
  EXPECT_FALSE(x11test::HasAtom(dpy_, w, "_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR"));

  // Motif hints: functions and decorations without minimise and maximise.
  auto motif = x11test::Longs(dpy_, w, "_MOTIF_WM_HINTS");
  ASSERT_EQ(motif.size(), 5u);
  EXPECT_EQ(motif[0] & 3, 3);         // functions and decorations given
  EXPECT_EQ(motif[1] & (1 << 3), 0);  // no minimise function
  EXPECT_EQ(motif[1] & (1 << 4), 0);  // no maximise function
  EXPECT_NE(motif[1] & (1 << 5), 0);  // close
  EXPECT_NE(motif[1] & (1 << 1), 0);  // resize: the frame is sizeable
  EXPECT_EQ(motif[2] & (3 << 5), 0);  // no minimise or maximise button
  EXPECT_NE(motif[2] & (1 << 3), 0);  // a title bar

  // The client area lands where it was asked for, frame or not.
  x11test::Box box = x11test::ClientBox(dpy_, w);
  EXPECT_EQ(box.x, kClient.left);
  EXPECT_EQ(box.y, kClient.top);
  EXPECT_EQ(box.width, 274);
  EXPECT_EQ(box.height, 131);
}

TEST_P(X11DisplayTest, TheScreenAndWorkAreaComeFromTheServerAndTheManager) {
  Rect screen = display_->PrimaryScreen();
  EXPECT_EQ(screen.left, 0);
  EXPECT_EQ(screen.top, 0);
  EXPECT_EQ(screen.Width(), 1280);
  EXPECT_EQ(screen.Height(), 1024);
  if (wm()) return;  // openbox keeps its own work area
  Rect work = display_->WorkArea();
  EXPECT_EQ(work.Height(), 1024) << "no work area set: the whole screen";
  // A panel reserves the top 30 rows, as a desktop's manager announces it.
  long area[4] = {0, 30, 1280, 994};
  XChangeProperty(dpy_, DefaultRootWindow(dpy_), XInternAtom(dpy_, "_NET_WORKAREA", False),
                  XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(area), 4);
  XSync(dpy_, False);
  EXPECT_TRUE(PumpUntil([&] { return display_->WorkArea().top == 30; }));
  EXPECT_EQ(display_->WorkArea().bottom, 1024);
}

TEST_P(X11DisplayTest, TheTitleFollowsSetTitleInUtf8) {
  SurfaceId id = Show("Form1", MainStyle(), kClient);
  Window w = WindowOf("Form1");
  ASSERT_NE(w, 0u);
  auto legacy = [&](const char* property) {
    std::string name;
    XTextProperty text{};
    if (!XGetTextProperty(dpy_, w, &text, XInternAtom(dpy_, property, False))) return name;
    char** list = nullptr;
    int count = 0;
    if (Xutf8TextPropertyToTextList(dpy_, &text, &list, &count) >= Success && count == 1)
      name = list[0];
    if (list) XFreeStringList(list);
    XFree(text.value);
    return name;
  };
  // Titles come back (a box shown again), and more of them than are kept converted.
  for (const char* title :
       {"テスト結果", "Form1", "テスト結果", "パネル", "a", "b", "c", "テスト結果", "パネル"}) {
    display_->SetTitle(id, utf::Utf8ToUtf16(title));
    // Another connection's requests may reach the server after our reads: wait for them.
    EXPECT_TRUE(x11test::WaitFor(
        [&] {
          return x11test::TextProperty(dpy_, w, "_NET_WM_NAME") == title &&
                 legacy("WM_NAME") == title && legacy("WM_ICON_NAME") == title;
        },
        5000))
        << title << ": _NET_WM_NAME " << x11test::TextProperty(dpy_, w, "_NET_WM_NAME")
        << ", WM_NAME " << legacy("WM_NAME") << ", WM_ICON_NAME " << legacy("WM_ICON_NAME");
  }
}

// Another client may destroy our window (as `xdotool windowclose` does). The program hears a
// close for it, even with its close box disabled, and nothing is sent for the window after: no
// X error for requests on a window that is gone.
TEST_P(X11DisplayTest, AWindowDestroyedByAnotherClientIsClosedAndLeftAlone) {
  FrameStyle box = BoxStyle();
  box.close_enabled = false;
  SurfaceId form = Show("Form1", MainStyle(), kClient);
  SurfaceId id = Show("テスト結果", box, Rect{250, 180, 250 + 158, 180 + 98}, form);
  Window w = WindowOf("テスト結果");
  ASSERT_NE(w, 0u);
  Present(id, Rect{0, 0, 158, 98}, 0xFFFFFF);
  testing::internal::CaptureStderr();
  XDestroyWindow(dpy_, w);
  XSync(dpy_, False);
  EXPECT_TRUE(PumpUntil([&] { return !events_.closed.empty(); }));
  EXPECT_EQ(events_.closed, std::vector<SurfaceId>{id});
  // What the window system does as the box ends: it is hidden, drawn, retitled and destroyed.
  display_->SetShowState(id, ShowState::kHidden, false);
  Present(id, Rect{0, 0, 158, 98}, 0x000000);
  display_->SetTitle(id, u"gone");
  display_->DestroySurface(id);
  // A window made after those requests is seen by the display only once the server has answered
  // all of them, errors included.
  int exposes = events_.exposes;
  Show("after", MainStyle(), kClient);
  EXPECT_TRUE(PumpUntil([&] { return events_.exposes > exposes; }));
  std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(errors, "");
}

TEST_P(X11DisplayTest, AFixedFrameCannotBeResized) {
  FrameStyle fixed = BoxStyle();
  Show("fixed", fixed, kClient);
  Window w = WindowOf("fixed");
  ASSERT_NE(w, 0u);
  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(dpy_, w, &hints, &supplied));
  EXPECT_TRUE(hints.flags & PMinSize);
  EXPECT_TRUE(hints.flags & PMaxSize);
  EXPECT_EQ(hints.min_width, 274);
  EXPECT_EQ(hints.max_width, 274);
  EXPECT_EQ(hints.min_height, 131);
  EXPECT_EQ(hints.max_height, 131);
  EXPECT_TRUE(hints.flags & USPosition);
  auto motif = x11test::Longs(dpy_, w, "_MOTIF_WM_HINTS");
  ASSERT_EQ(motif.size(), 5u);
  EXPECT_EQ(motif[1] & (1 << 1), 0);  // no resize function
}

TEST_P(X11DisplayTest, AModalBoxIsATransientDialogOffTheTaskbar) {
  SurfaceId owner = Show("Form1", MainStyle(), kClient);
  Window owner_window = WindowOf("Form1");
  Show("テスト結果", BoxStyle(), Rect{250, 200, 400, 280}, owner);
  Window box = WindowOf("テスト結果");
  ASSERT_NE(box, 0u);
  EXPECT_EQ(x11test::TransientFor(dpy_, box), owner_window);
  EXPECT_TRUE(x11test::HasAtom(dpy_, box, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DIALOG"));
  EXPECT_TRUE(x11test::HasAtom(dpy_, box, "_NET_WM_STATE", "_NET_WM_STATE_MODAL"));
  EXPECT_TRUE(x11test::HasAtom(dpy_, box, "_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR"));
}

TEST_P(X11DisplayTest, ExtentsAreTheFrameTheWindowManagerDraws) {
  winsys::display::FrameExtents predicted = display_->Extents(MainStyle());
  Show("Form1", MainStyle(), kClient);
  Window w = WindowOf("Form1");
  ASSERT_NE(w, 0u);
  if (!wm()) {
    EXPECT_EQ(predicted.left + predicted.top + predicted.right + predicted.bottom, 0);
    EXPECT_TRUE(x11test::Longs(dpy_, w, "_NET_FRAME_EXTENTS").empty());
    return;
  }
  std::vector<long> actual;
  PumpUntil([&] {
    actual = x11test::Longs(dpy_, w, "_NET_FRAME_EXTENTS");
    return actual.size() == 4;
  });
  ASSERT_EQ(actual.size(), 4u);  // left, right, top, bottom
  EXPECT_GT(predicted.top, 0);
  EXPECT_EQ(predicted.left, actual[0]);
  EXPECT_EQ(predicted.right, actual[1]);
  EXPECT_EQ(predicted.top, actual[2]);
  EXPECT_EQ(predicted.bottom, actual[3]);
}

// Plays a window manager that supports frame-extents requests and answers none of them by
// itself; the root's substructure events bring the requests to the test. Returns the request's
// atom.
Atom AnnounceSilentManager(Display* dpy) {
  Window root = DefaultRootWindow(dpy);
  Window check = XCreateSimpleWindow(dpy, root, 0, 0, 1, 1, 0, 0, 0);
  auto set_window = [&](Window on, Window value) {
    long v = static_cast<long>(value);
    XChangeProperty(dpy, on, XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False), XA_WINDOW, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&v), 1);
  };
  set_window(check, check);
  set_window(root, check);
  Atom request = XInternAtom(dpy, "_NET_REQUEST_FRAME_EXTENTS", False);
  long supported = static_cast<long>(request);
  XChangeProperty(dpy, root, XInternAtom(dpy, "_NET_SUPPORTED", False), XA_ATOM, 32,
                  PropModeReplace, reinterpret_cast<unsigned char*>(&supported), 1);
  XSelectInput(dpy, root, SubstructureNotifyMask);
  XSync(dpy, False);
  return request;
}

TEST_P(X11DisplayTest, AManagerThatNeverAnswersIsAskedOnce) {
  if (wm()) GTEST_SKIP() << "plays a window manager of its own";
  // Announces a manager that supports frame-extents requests but answers none.
  Atom request = AnnounceSilentManager(dpy_);
  PumpFor(100);  // the display takes in the new manager

  auto requests = [&] {
    int n = 0;
    XEvent e;
    while (XCheckTypedEvent(dpy_, ClientMessage, &e)) {
      if (e.xclient.message_type == request) ++n;
    }
    return n;
  };
  winsys::display::FrameExtents first = display_->Extents(MainStyle());
  XSync(dpy_, False);
  EXPECT_GT(requests(), 0);
  EXPECT_EQ(first.top, 0);
  winsys::display::FrameExtents again = display_->Extents(MainStyle());
  XSync(dpy_, False);
  EXPECT_EQ(requests(), 0) << "asked again after the manager stayed silent";
  EXPECT_EQ(again.top, 0);
}

// A manager that is there when the display opens is asked about the first windows' frames at
// once; its answers, in before a window of such a style is made, are taken without asking again.
TEST_P(X11DisplayTest, TheFirstFramesAreAskedAboutAsTheDisplayOpens) {
  if (wm()) GTEST_SKIP() << "plays a window manager of its own";
  display_.reset();
  Atom request = AnnounceSilentManager(dpy_);

  std::string error;
  display_ = winsys::x11::CreateX11Display(&error);
  ASSERT_TRUE(display_) << error;
  display_->SetEventSink(&events_);
  std::vector<Window> asked;
  auto take_requests = [&] {
    XEvent e;
    while (XCheckTypedEvent(dpy_, ClientMessage, &e))
      if (e.xclient.message_type == request) asked.push_back(e.xclient.window);
  };
  ASSERT_TRUE(PumpUntil([&] {
    take_requests();
    return asked.size() >= 4;
  })) << "asked about "
      << asked.size() << " frames as the display opened";

  // Answered as a manager would, a sizing frame with a taller title than the others.
  Atom extents = XInternAtom(dpy_, "_NET_FRAME_EXTENTS", False);
  for (Window probe : asked) {
    std::vector<long> hints = x11test::Longs(dpy_, probe, "_MOTIF_WM_HINTS");
    ASSERT_GE(hints.size(), 2u);
    const bool resizes = hints[1] & 2;             // the resize function
    long frame[4] = {4, 4, resizes ? 30 : 20, 4};  // left, right, top, bottom
    XChangeProperty(dpy_, probe, extents, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(frame), 4);
  }
  XSync(dpy_, False);

  FrameStyle main_window;
  main_window.sizeable = main_window.minimize_box = main_window.maximize_box = true;
  EXPECT_EQ(display_->Extents(main_window).top, 30);
  EXPECT_EQ(display_->Extents(MainStyle()).top, 30);
  EXPECT_EQ(display_->Extents(BoxStyle()).top, 20);
  EXPECT_EQ(display_->Extents(FrameStyle{}).top, 20);
  XSync(dpy_, False);
  asked.clear();
  take_requests();
  EXPECT_TRUE(asked.empty()) << "asked again about a frame already answered";
}

TEST_P(X11DisplayTest, PresentedPixelsShowAndSurviveBeingCovered) {
  SurfaceId id = Show("Form1", MainStyle(), kClient);
  ASSERT_NE(WindowOf("Form1"), 0u);
  Present(id, kClient, 0xCC2020);
  int cx = kClient.left + 100, cy = kClient.top + 60;
  EXPECT_TRUE(PumpUntil([&] { return x11test::PixelAt(dpy_, cx, cy) == 0xCC2020; }));
  int exposes_before = events_.exposes;

  // Another client's window covers ours and goes away: the display repaints from its copy.
  XSetWindowAttributes attrs{};
  attrs.override_redirect = True;
  attrs.background_pixel = 0x00FF00;
  Window cover = XCreateWindow(dpy_, DefaultRootWindow(dpy_), kClient.left - 10, kClient.top - 10,
                               400, 300, 0, CopyFromParent, InputOutput, CopyFromParent,
                               CWOverrideRedirect | CWBackPixel, &attrs);
  XMapRaised(dpy_, cover);
  XSync(dpy_, False);
  EXPECT_TRUE(PumpUntil([&] { return x11test::PixelAt(dpy_, cx, cy) == 0x00FF00; }));
  XDestroyWindow(dpy_, cover);
  XSync(dpy_, False);
  EXPECT_TRUE(PumpUntil([&] { return x11test::PixelAt(dpy_, cx, cy) == 0xCC2020; }));
  EXPECT_EQ(events_.exposes, exposes_before) << "the core was asked to repaint what we had";
  x11test::SaveScreenshot(dpy_, x11test::ArtifactPath(std::string("display_present_") +
                                                      (wm() ? "openbox" : "bare") + ".png"));
}

// A window's first frame shows whole: what is presented before the loop sleeps (a form before
// its children) waits in the window's copy, as does what an exposure would repair from it;
// later frames show at once.
TEST_P(X11DisplayTest, TheFirstFrameShowsWhenTheLoopSleepsAndLaterOnesAtOnce) {
  const Rect beside{kClient.left + 300, kClient.top, kClient.right + 300, kClient.bottom};
  SurfaceId id = Show("Form1", MainStyle(), kClient);
  SurfaceId covered = Show("Form2", MainStyle(), beside);
  ASSERT_NE(WindowOf("Form1"), 0u);
  ASSERT_NE(WindowOf("Form2"), 0u);
  // Form2 is under another client's window while its first frame is presented.
  XSetWindowAttributes attrs{};
  attrs.override_redirect = True;
  attrs.background_pixel = 0x00FF00;
  Window cover = XCreateWindow(dpy_, DefaultRootWindow(dpy_), beside.left - 10, beside.top - 10,
                               400, 300, 0, CopyFromParent, InputOutput, CopyFromParent,
                               CWOverrideRedirect | CWBackPixel, &attrs);
  XMapRaised(dpy_, cover);
  XSync(dpy_, False);
  int cx = kClient.left + 100, cy = kClient.top + 60;
  int bx = beside.left + 100;
  ASSERT_TRUE(x11test::WaitFor([&] { return x11test::PixelAt(dpy_, bx, cy) == 0x00FF00; }, 3000));
  Present(id, kClient, 0xCC2020);
  Present(covered, beside, 0xCC2020);
  XDestroyWindow(dpy_, cover);
  XSync(dpy_, False);
  EXPECT_NE(x11test::PixelAt(dpy_, cx, cy), 0xCC2020u);
  ASSERT_TRUE(display_->Pump());  // Form2's exposure is read, and held too
  ASSERT_TRUE(display_->Pump());  // whatever the first asked of the server is sent
  XSync(dpy_, False);
  EXPECT_NE(x11test::PixelAt(dpy_, bx, cy), 0xCC2020u);
  EXPECT_TRUE(PumpUntil([&] {
    return x11test::PixelAt(dpy_, cx, cy) == 0xCC2020 && x11test::PixelAt(dpy_, bx, cy) == 0xCC2020;
  }));

  Present(id, kClient, 0x2040C0);  // no loop runs: shown all the same
  EXPECT_TRUE(x11test::WaitFor([&] { return x11test::PixelAt(dpy_, cx, cy) == 0x2040C0; }, 3000));
}

// What the server holds for our client's pixmaps, in bytes.
unsigned long PixmapBytesOf(::Display* dpy, Window ours) {
  unsigned long bytes = 0;
  EXPECT_TRUE(XResQueryClientPixmapBytes(dpy, ours, &bytes));
  return bytes;
}

// The first frame's pixels reach the server once, as they are when it is shown: nothing of them
// holds up the map or what else the window asks for before then.
TEST_P(X11DisplayTest, TheFirstFramesPixelsGoToTheServerOnceItIsShown) {
  SurfaceId id = Show("Form1", MainStyle(), kClient);
  Window w = WindowOf("Form1");
  ASSERT_NE(w, 0u);
  Present(id, kClient, 0xCC2020);
  Present(id, kClient, 0x2040C0);  // a later store of the same frame
  XSync(dpy_, False);
  EXPECT_EQ(PixmapBytesOf(dpy_, w), 0u) << "pixels went to the server before the frame was shown";
  int cx = kClient.left + 100, cy = kClient.top + 60;
  EXPECT_TRUE(PumpUntil([&] { return x11test::PixelAt(dpy_, cx, cy) == 0x2040C0; }));
  EXPECT_GE(PixmapBytesOf(dpy_, w), static_cast<unsigned long>(kClient.Width()) *
                                        static_cast<unsigned long>(kClient.Height()) * 4);
}

TEST_P(X11DisplayTest, PointerInputArrivesInDesktopCoordinates) {
  SurfaceId id = Show("Form1", MainStyle(), kClient);
  ASSERT_NE(WindowOf("Form1"), 0u);
  Present(id, kClient, 0xFFFFFF);
  x11test::MovePointer(dpy_, kClient.left + 5, kClient.top + 5);
  ASSERT_TRUE(PumpUntil([&] { return events_.moves > 0; }));
  x11test::Click(dpy_, kClient.left + 30, kClient.top + 20);
  ASSERT_TRUE(PumpUntil([&] { return events_.buttons.size() >= 2; }));
  EXPECT_EQ(events_.buttons[0].button, winsys::display::MouseButton::kLeft);
  EXPECT_TRUE(events_.buttons[0].down);
  EXPECT_FALSE(events_.buttons[1].down);
  EXPECT_EQ(events_.buttons[0].x, kClient.left + 30);
  EXPECT_EQ(events_.buttons[0].y, kClient.top + 20);
  x11test::Click(dpy_, kClient.left + 30, kClient.top + 20, 3);
  ASSERT_TRUE(PumpUntil([&] { return events_.buttons.size() >= 4; }));
  EXPECT_EQ(events_.buttons[2].button, winsys::display::MouseButton::kRight);
  x11test::MovePointer(dpy_, 5, 5);
  EXPECT_TRUE(PumpUntil([&] { return events_.leaves > 0; }));
}

struct TypedKey {
  unsigned long keysym;
  std::vector<unsigned long> held;
  uint32_t vk;
  std::u16string text;
};

class X11KeyboardTest : public X11DisplayTest {
 protected:
  // Taps each key and checks what arrives: the key's virtual key going down and up, and its
  // text.
  void CheckKeys(const std::vector<TypedKey>& cases) {
    for (const TypedKey& c : cases) {
      events_.keys.clear();
      events_.text.clear();
      x11test::Tap(dpy_, c.keysym, c.held);
      size_t expected = 2 * (c.held.size() + 1);
      EXPECT_TRUE(PumpUntil([&] { return events_.keys.size() >= expected; }))
          << "keysym 0x" << std::hex << c.keysym;
      bool found_down = false, found_up = false;
      for (const KeyEvent& k : events_.keys) {
        if (k.vk != c.vk) continue;
        (k.down ? found_down : found_up) = true;
        EXPECT_FALSE(k.repeat);
      }
      EXPECT_TRUE(found_down && found_up) << "keysym 0x" << std::hex << c.keysym;
      EXPECT_EQ(events_.text, c.text) << "keysym 0x" << std::hex << c.keysym;
    }
  }

  // Binds a keycode that carries nothing to each keysym in turn and presses it, as typing
  // tools do for characters missing from the keymap.
  void TypeOnSpareKeycode(const std::vector<KeySym>& syms) {
    int min_code = 0, max_code = 0;
    XDisplayKeycodes(dpy_, &min_code, &max_code);
    int per = 0;
    KeySym* map =
        XGetKeyboardMapping(dpy_, static_cast<KeyCode>(min_code), max_code - min_code + 1, &per);
    int spare = 0;
    for (int code = max_code; code >= min_code && !spare; --code) {
      bool empty = true;
      for (int i = 0; i < per; ++i) {
        if (map[(code - min_code) * per + i] != NoSymbol) empty = false;
      }
      if (empty) spare = code;
    }
    XFree(map);
    ASSERT_NE(spare, 0) << "no spare keycode on this server";
    for (KeySym sym : syms) {
      KeySym both[2] = {sym, sym};
      XChangeKeyboardMapping(dpy_, spare, 2, both, 1);
      XSync(dpy_, False);
      PumpFor(50);  // takes in the mapping change before the key arrives
      XTestFakeKeyEvent(dpy_, static_cast<unsigned>(spare), True, CurrentTime);
      XTestFakeKeyEvent(dpy_, static_cast<unsigned>(spare), False, CurrentTime);
      XSync(dpy_, False);
      size_t before = events_.text.size();
      EXPECT_TRUE(PumpUntil([&] { return events_.text.size() > before; }));
    }
  }

  void SetUp() override {
    X11DisplayTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    id_ = Show("Form1", MainStyle(), kClient);
    ASSERT_NE(WindowOf("Form1"), 0u);
    Present(id_, kClient, 0xFFFFFF);
    display_->Activate(id_);
    ASSERT_TRUE(PumpUntil([&] { return events_.focus == id_; })) << "the window never got focus";
  }
  SurfaceId id_ = 0;
};

TEST_P(X11KeyboardTest, KeysArriveAsVirtualKeysAndPrintableText) {
  CheckKeys({
      {XK_a, {}, 'A', u"a"},
      {XK_a, {XK_Shift_L}, 'A', u"A"},
      {XK_1, {XK_Shift_L}, '1', u"!"},
      {XK_semicolon, {}, 0xBA, u";"},
      {XK_space, {}, VK_SPACE, u" "},
      {XK_Return, {}, VK_RETURN, u""},
      {XK_BackSpace, {}, VK_BACK, u""},
      {XK_Tab, {}, VK_TAB, u""},
      {XK_Escape, {}, VK_ESCAPE, u""},
      {XK_a, {XK_Control_L}, 'A', u""},
      {XK_x, {XK_Alt_L}, 'X', u""},
      {XK_Left, {}, VK_LEFT, u""},
  });
}

TEST_P(X11KeyboardTest, KeypadDigitsFollowNumLock) {
  x11test::Tap(dpy_, XK_KP_End);
  ASSERT_TRUE(PumpUntil([&] { return events_.keys.size() >= 2; }));
  EXPECT_EQ(events_.keys[0].vk, static_cast<uint32_t>(VK_END));
  EXPECT_EQ(events_.text, u"");
  x11test::Tap(dpy_, XK_Num_Lock);
  events_.keys.clear();
  x11test::Tap(dpy_, XK_KP_End);
  ASSERT_TRUE(PumpUntil([&] { return events_.keys.size() >= 2; }));
  x11test::Tap(dpy_, XK_Num_Lock);       // leaves the server's keyboard as it was
  EXPECT_EQ(events_.keys[0].vk, 0x61u);  // the keypad's 1
  EXPECT_EQ(events_.text, u"1");
}

TEST_P(X11KeyboardTest, ModifiersTravelWithTheKey) {
  x11test::Tap(dpy_, XK_b, {XK_Control_L, XK_Shift_L});
  ASSERT_TRUE(PumpUntil([&] { return events_.keys.size() >= 6; }));
  bool seen = false;
  for (const KeyEvent& k : events_.keys) {
    if (k.vk == 'B' && k.down) {
      seen = true;
      EXPECT_EQ(k.modifiers, winsys::display::kControl | winsys::display::kShift);
    }
  }
  EXPECT_TRUE(seen);
}

TEST_P(X11KeyboardTest, ACharacterOnASpareKeycodeArrivesAsText) {
  TypeOnSpareKeycode({0x10030C6, 0x10030B9});  // U+30C6, U+30B9
  EXPECT_EQ(events_.text, u"テス");
}

// The input method opens at the first sleep after the first frame: keys typed before it give
// their text plainly, and those after it through the context made late for the focused window.
TEST_P(X11DisplayTest, KeysBeforeAndAfterTheFirstFrameGiveTheirText) {
  SurfaceId id = Show("Form1", MainStyle(), kClient);
  ASSERT_NE(WindowOf("Form1"), 0u);
  display_->Activate(id);
  ASSERT_TRUE(PumpUntil([&] { return events_.focus == id; })) << "the window never got focus";
  x11test::Tap(dpy_, XK_a);
  x11test::Tap(dpy_, XK_b, {XK_Shift_L});
  ASSERT_TRUE(PumpUntil([&] { return events_.text.size() >= 2; }));
  EXPECT_EQ(events_.text, u"aB");
  Present(id, kClient, 0xFFFFFF);
  PumpFor(50);  // lets the display go to sleep once it has drained its queue: the method opens
  x11test::Tap(dpy_, XK_c);
  x11test::Tap(dpy_, XK_1, {XK_Shift_L});
  EXPECT_TRUE(PumpUntil([&] { return events_.text.size() >= 4; }));
  EXPECT_EQ(events_.text, u"aBc!");
}

// Without an input method (none configured, or its server is gone) keys still give their text.
class X11KeyboardWithoutImTest : public X11KeyboardTest {
 protected:
  void SetUp() override {
    setenv("XMODIFIERS", "@im=no-such-input-method", 1);
    X11KeyboardTest::SetUp();
  }
  void TearDown() override { unsetenv("XMODIFIERS"); }
};

TEST_P(X11KeyboardWithoutImTest, KeysStillGiveTheirText) {
  CheckKeys({
      {XK_a, {}, 'A', u"a"},
      {XK_1, {XK_Shift_L}, '1', u"!"},
      {XK_Return, {}, VK_RETURN, u""},
      {XK_a, {XK_Control_L}, 'A', u""},
  });
  events_.text.clear();
  TypeOnSpareKeycode({0x10030C6, XK_eacute});  // a Unicode keysym and a Latin-1 one
  EXPECT_EQ(events_.text, u"テ\u00E9");
}

struct IconImage {
  long width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

// _NET_WM_ICON's images in order; Xlib hands 32-bit items back in longs, sign-extended, the items
// being the low 32 bits.
std::vector<IconImage> IconImages(const std::vector<long>& data) {
  std::vector<IconImage> images;
  for (size_t at = 0; at + 2 <= data.size();) {
    IconImage image{data[at], data[at + 1], {}};
    const size_t count = static_cast<size_t>(image.width * image.height);
    if (image.width <= 0 || image.height <= 0 || at + 2 + count > data.size()) return {};
    for (size_t i = 0; i < count; ++i) {
      image.pixels.push_back(static_cast<uint32_t>(data[at + 2 + i] & 0xFFFFFFFFul));
    }
    images.push_back(std::move(image));
    at += 2 + count;
  }
  return images;
}

TEST_P(X11DisplayTest, TheIconIsOfferedUnpremultiplied) {
  SurfaceId id = Show("Form1", MainStyle(), kClient);
  Window w = WindowOf("Form1");
  ASSERT_NE(w, 0u);
  winsys::display::Image icon;
  icon.width = 2;
  icon.height = 1;
  icon.pixels = {0xFF102030u, 0x80400000u};  // opaque; half-transparent premultiplied red
  display_->SetIcon(id, icon);
  std::vector<long> data;
  std::vector<IconImage> images;
  PumpUntil([&] {
    data = x11test::Longs(dpy_, w, "_NET_WM_ICON");
    images = IconImages(data);
    return !images.empty();
  });
  ASSERT_FALSE(images.empty());
  // The icon as it was given comes first.
  EXPECT_EQ(images[0].width, 2);
  EXPECT_EQ(images[0].height, 1);
  EXPECT_EQ(images[0].pixels, (std::vector<uint32_t>{0xFF102030u, 0x80800000u}));
  // Withdrawn (a manager may put an icon of its own there for pagers).
  display_->SetIcon(id, winsys::display::Image{});
  EXPECT_TRUE(PumpUntil([&] { return x11test::Longs(dpy_, w, "_NET_WM_ICON") != data; }));
  if (!wm()) {
    EXPECT_TRUE(x11test::Longs(dpy_, w, "_NET_WM_ICON").empty());
  }
}

// Panels, title bars and task switchers each pick the size they show: a 32x32 icon comes with a
// 16x16 and a 48x48 one made from it, and an icon of another size with all three.
TEST_P(X11DisplayTest, TheIconComesInTheUsualSizes) {
  SurfaceId id = Show("Form1", MainStyle(), kClient);
  Window w = WindowOf("Form1");
  ASSERT_NE(w, 0u);
  struct Case {
    int size;
    std::vector<long> sizes;  // as offered, in order
  };
  const Case cases[] = {{32, {32, 16, 48}}, {48, {48, 16, 32}}, {20, {20, 16, 32, 48}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    winsys::display::Image icon;
    icon.width = icon.height = c.size;
    // Opaque blue on the left half, transparent on the right: the scaled images keep both.
    for (int y = 0; y < c.size; ++y)
      for (int x = 0; x < c.size; ++x) icon.pixels.push_back(x < c.size / 2 ? 0xFF0000FFu : 0u);
    display_->SetIcon(id, icon);
    std::vector<IconImage> images;
    PumpUntil([&] {
      images = IconImages(x11test::Longs(dpy_, w, "_NET_WM_ICON"));
      return images.size() == c.sizes.size() && images[0].width == c.size;
    });
    ASSERT_EQ(images.size(), c.sizes.size());
    for (size_t i = 0; i < images.size(); ++i) {
      const IconImage& image = images[i];
      EXPECT_EQ(image.width, c.sizes[i]);
      EXPECT_EQ(image.height, c.sizes[i]);
      const size_t row = static_cast<size_t>(image.width) * static_cast<size_t>(image.height / 2);
      EXPECT_EQ(image.pixels[row + 1], 0xFF0000FFu) << "left, size " << image.width;
      EXPECT_EQ(image.pixels[row + static_cast<size_t>(image.width) - 2] >> 24, 0u)
          << "right, size " << image.width;
    }
  }
}

// The current server time, from a property change of our own.
Time ServerTimeNow(::Display* dpy) {
  Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(dpy, w, PropertyChangeMask);
  Atom property = XInternAtom(dpy, "X11TEST_TIME", False);
  XChangeProperty(dpy, w, property, XA_INTEGER, 8, PropModeAppend, nullptr, 0);
  XEvent e;
  XWindowEvent(dpy, w, PropertyChangeMask, &e);
  XDestroyWindow(dpy, w);
  XSync(dpy, False);
  return e.xproperty.time;
}

// The manager weighs a window's _NET_WM_USER_TIME against others' when it decides about the
// focus: it is the time of the user's latest press in it, of a button or of a key.
TEST_P(X11DisplayTest, TheUserTimeFollowsPressesInTheWindow) {
  SurfaceId id = Show("Form1", MainStyle(), kClient);
  Window w = WindowOf("Form1");
  ASSERT_NE(w, 0u);
  Present(id, kClient, 0xFFFFFF);
  auto user_time = [&] {
    auto v = x11test::Longs(dpy_, w, "_NET_WM_USER_TIME");
    return v.size() == 1 ? static_cast<Time>(v[0] & 0xFFFFFFFFl) : Time{0};
  };
  const Time before_click = ServerTimeNow(dpy_);
  x11test::Click(dpy_, kClient.left + 30, kClient.top + 20);
  ASSERT_TRUE(PumpUntil([&] { return events_.buttons.size() >= 2; }));
  EXPECT_TRUE(PumpUntil([&] { return user_time() >= before_click; }))
      << user_time() << " < " << before_click;
  ASSERT_TRUE(PumpUntil([&] { return events_.focus == id; }));
  const Time before_key = ServerTimeNow(dpy_);
  x11test::Tap(dpy_, XK_a);
  ASSERT_TRUE(PumpUntil([&] { return events_.keys.size() >= 2; }));
  EXPECT_TRUE(PumpUntil([&] { return user_time() >= before_key; }))
      << user_time() << " < " << before_key;
}

// The launcher's startup notification (DESKTOP_STARTUP_ID): taken from the environment so that
// children do not inherit it, put on the first window, and ended with "remove" once that window
// is mapped; the launch's time becomes the window's user time.
TEST_P(X11DisplayTest, TheLaunchersStartupNotificationIsEndedByTheFirstWindow) {
  display_.reset();
  const std::string id = "launch \"1\"_TIME4242";
  setenv("DESKTOP_STARTUP_ID", id.c_str(), 1);
  std::string error;
  display_ = winsys::x11::CreateX11Display(&error);
  ASSERT_TRUE(display_) << error;
  display_->SetEventSink(&events_);
  EXPECT_EQ(std::getenv("DESKTOP_STARTUP_ID"), nullptr);
  Window root = DefaultRootWindow(dpy_);
  XSelectInput(dpy_, root, PropertyChangeMask);
  XSync(dpy_, False);

  Show("Form1", MainStyle(), kClient);
  Window w = WindowOf("Form1");
  ASSERT_NE(w, 0u);
  EXPECT_EQ(x11test::TextProperty(dpy_, w, "_NET_STARTUP_ID"), id);
  const Atom begin = XInternAtom(dpy_, "_NET_STARTUP_INFO_BEGIN", False);
  const Atom more = XInternAtom(dpy_, "_NET_STARTUP_INFO", False);
  std::string message;
  bool ended = false;
  PumpUntil([&] {
    XEvent e;
    while (!ended && XCheckTypedEvent(dpy_, ClientMessage, &e)) {
      if (e.xclient.message_type != begin && e.xclient.message_type != more) continue;
      if (e.xclient.message_type == begin) message.clear();
      for (int i = 0; i < 20 && !ended; ++i) {
        if (e.xclient.data.b[i] == '\0') {
          ended = true;
        } else {
          message.push_back(e.xclient.data.b[i]);
        }
      }
    }
    return ended;
  });
  EXPECT_TRUE(ended);
  EXPECT_EQ(message, "remove: ID=\"launch \\\"1\\\"_TIME4242\"");
  EXPECT_EQ(x11test::Longs(dpy_, w, "_NET_WM_USER_TIME"), std::vector<long>{4242});
  // Later windows are not the launch's.
  Show("Box", BoxStyle(), Rect{300, 300, 400, 350});
  Window box = WindowOf("Box");
  ASSERT_NE(box, 0u);
  EXPECT_EQ(x11test::TextProperty(dpy_, box, "_NET_STARTUP_ID"), "");
}

TEST_P(X11DisplayTest, SetGeometryPlacesTheClientAreaAndAsksForWhatIsNew) {
  SurfaceId id = Show("Form1", MainStyle(), kClient);
  Window w = WindowOf("Form1");
  ASSERT_NE(w, 0u);
  Present(id, kClient, 0x2040C0);
  PumpFor(300);
  int exposes_before = events_.exposes;
  Rect bigger{300, 250, 300 + 400, 250 + 200};
  display_->SetGeometry(id, bigger);
  ASSERT_TRUE(PumpUntil([&] {
    x11test::Box box = x11test::ClientBox(dpy_, w);
    return box.x == 300 && box.y == 250 && box.width == 400 && box.height == 200;
  }));
  // The part the old store did not cover must come from the core.
  EXPECT_TRUE(PumpUntil([&] { return events_.exposes > exposes_before; }));
}

// Smooth resizing (_NET_WM_SYNC_REQUEST): the manager asks, before a configure, to hear through
// the window's counter when the frame for it is drawn. A resize is answered by the Present of
// the new size, not before; a move at once. Here the test plays the manager.
TEST_P(X11DisplayTest, ASyncRequestIsAnsweredOnceTheResizeIsDrawn) {
  if (wm()) GTEST_SKIP() << "the test plays the window manager";
  SurfaceId id = Show("Form1", MainStyle(), kClient);
  Window w = WindowOf("Form1");
  ASSERT_NE(w, 0u);
  Present(id, kClient, 0x2040C0);
  EXPECT_TRUE(x11test::HasAtom(dpy_, w, "WM_PROTOCOLS", "_NET_WM_SYNC_REQUEST"));
  auto counter_property = x11test::Longs(dpy_, w, "_NET_WM_SYNC_REQUEST_COUNTER");
  ASSERT_EQ(counter_property.size(), 1u);
  const auto counter = static_cast<XSyncCounter>(counter_property[0]);
  int event_base, error_base, major, minor;
  ASSERT_TRUE(XSyncQueryExtension(dpy_, &event_base, &error_base) &&
              XSyncInitialize(dpy_, &major, &minor));
  auto value = [&] {
    XSyncValue v;
    if (!XSyncQueryCounter(dpy_, counter, &v)) return int64_t{-1};
    return (int64_t{XSyncValueHigh32(v)} << 32) | XSyncValueLow32(v);
  };
  auto request = [&](int64_t number) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(dpy_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy_, "_NET_WM_SYNC_REQUEST", False));
    e.xclient.data.l[1] = CurrentTime;
    e.xclient.data.l[2] = static_cast<long>(number & 0xFFFFFFFF);
    e.xclient.data.l[3] = static_cast<long>(number >> 32);
    XSendEvent(dpy_, w, False, NoEventMask, &e);
  };
  EXPECT_EQ(value(), 0);

  request(5);
  XResizeWindow(dpy_, w, 300, 200);
  XSync(dpy_, False);
  ASSERT_TRUE(PumpUntil([&] {
    return !events_.configures.empty() && events_.configures.back().client.Width() == 300 &&
           events_.configures.back().client.Height() == 200;
  }));
  display_->Pump();  // what the display sent meanwhile is on the server now
  EXPECT_EQ(value(), 0) << "answered before the new size was drawn";
  Present(id, Rect{0, 0, 300, 200}, 0x2040C0);
  EXPECT_TRUE(PumpUntil([&] { return value() == 5; })) << value();

  const int64_t big = (int64_t{1} << 32) + 7;  // both halves of the number count
  request(big);
  XMoveWindow(dpy_, w, kClient.left + 20, kClient.top + 10);
  XSync(dpy_, False);
  EXPECT_TRUE(PumpUntil([&] { return value() == big; })) << value();
}

// Where fontconfig's settings say how text is drawn, so do the desktop's X resources
// (RESOURCE_MANAGER, as xrdb or a settings daemon sets it): what they say is passed on, hint by
// hint, and what they do not say, or say in words nobody knows, is left alone.
TEST_P(X11DisplayTest, FontHintsComeFromTheXftResources) {
  using Hints = winsys::display::FontRenderingHints;
  struct Case {
    const char* resources;  // null: no property at all
    Hints expected;
  };
  const Case cases[] = {
      {nullptr, Hints{}},
      {"Xft.antialias:\t0\nXft.hinting: 1\nXft.hintstyle: hintfull\nXft.rgba: bgr\n",
       Hints{false, true, Hints::HintStyle::kFull, Hints::Subpixel::kBgr}},
      {"Xft.antialias: True\nXft.rgba: none\nXft.hintstyle: hintslight\n",
       Hints{true, {}, Hints::HintStyle::kSlight, Hints::Subpixel::kNone}},
      {"Xft.hinting: off\nXft.rgba: vrgb\nXft.hintstyle: hintmedium\n",
       Hints{{}, false, Hints::HintStyle::kMedium, Hints::Subpixel::kVrgb}},
      {"*antialias: false\nXft.hintstyle: hintnone\nXft.rgba: vbgr\n",
       Hints{false, {}, Hints::HintStyle::kNone, Hints::Subpixel::kVbgr}},
      {"Xft.antialias: maybe\nXft.hintstyle: bold\nXft.rgba: unknown\nXft.dpi: 192\n", Hints{}},
  };
  Window root = DefaultRootWindow(dpy_);
  Atom property = XInternAtom(dpy_, "RESOURCE_MANAGER", False);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resources ? c.resources : "(none)");
    if (c.resources) {
      XChangeProperty(dpy_, root, property, XA_STRING, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(c.resources),
                      static_cast<int>(std::strlen(c.resources)));
    } else {
      XDeleteProperty(dpy_, root, property);
    }
    XSync(dpy_, False);
    display_.reset();
    std::string error;
    display_ = winsys::x11::CreateX11Display(&error);
    ASSERT_TRUE(display_) << error;
    Hints got = display_->FontHints();
    EXPECT_EQ(got.antialias, c.expected.antialias);
    EXPECT_EQ(got.hinting, c.expected.hinting);
    EXPECT_EQ(got.hint_style, c.expected.hint_style);
    EXPECT_EQ(got.subpixel, c.expected.subpixel);
  }
  display_->SetEventSink(&events_);
}

TEST_P(X11DisplayTest, TheCloseBoxBecomesACloseRequest) {
  SurfaceId id = Show("Form1", MainStyle(), kClient);
  Window w = WindowOf("Form1");
  ASSERT_NE(w, 0u);
  x11test::SendClose(dpy_, w);
  ASSERT_TRUE(PumpUntil([&] { return !events_.closed.empty(); }));
  EXPECT_EQ(events_.closed[0], id);
}

TEST_P(X11DisplayTest, APingIsAnswered) {
  Show("Form1", MainStyle(), kClient);
  Window w = WindowOf("Form1");
  ASSERT_NE(w, 0u);
  Window root = DefaultRootWindow(dpy_);
  XSelectInput(dpy_, root, SubstructureNotifyMask);
  Atom protocols = XInternAtom(dpy_, "WM_PROTOCOLS", False);
  Atom ping = XInternAtom(dpy_, "_NET_WM_PING", False);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = protocols;
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(ping);
  e.xclient.data.l[1] = 4242;
  e.xclient.data.l[2] = static_cast<long>(w);
  XSendEvent(dpy_, w, False, NoEventMask, &e);
  XSync(dpy_, False);
  bool answered = PumpUntil([&] {
    XEvent reply;
    while (XCheckTypedEvent(dpy_, ClientMessage, &reply)) {
      if (reply.xclient.window == root && reply.xclient.message_type == protocols &&
          static_cast<Atom>(reply.xclient.data.l[0]) == ping && reply.xclient.data.l[1] == 4242 &&
          static_cast<Window>(reply.xclient.data.l[2]) == w) {
        return true;
      }
    }
    return false;
  });
  EXPECT_TRUE(answered);
}

TEST_P(X11DisplayTest, CopiedTextIsOfferedOnTheClipboard) {
  Show("Form1", MainStyle(), kClient);
  ASSERT_NE(WindowOf("Form1"), 0u);
  display_->SetClipboardText(u"コピー abc");
  std::string got;
  std::vector<std::string> targets;
  std::atomic<bool> read{false};
  std::thread reader([&] {
    ::Display* other = XOpenDisplay(server_->name().c_str());
    got = x11test::ReadClipboard(other, 3000);
    targets = x11test::ClipboardTargets(other, 3000);
    XCloseDisplay(other);
    read = true;
  });
  PumpUntil([&] { return read.load(); });
  reader.join();
  EXPECT_EQ(got, "コピー abc");
  for (const char* target : {"TARGETS", "UTF8_STRING", "STRING"}) {
    EXPECT_NE(std::find(targets.begin(), targets.end(), target), targets.end()) << target;
  }
  EXPECT_EQ(display_->ClipboardText(SIZE_MAX), u"コピー abc");  // our own, answered directly
}

// How a clipboard owner in another client answers our requests.
enum class Answer {
  kText,           // UTF8_STRING in one property
  kSilent,         // never
  kIncremental,    // UTF8_STRING in pieces (INCR)
  kDiesMidway,     // starts sending in pieces, then its connection closes
  kOddTargetOnly,  // refuses every target but one we do not ask for
  kOddType,        // answers every target with data of an unrelated type
};

// Owns the clipboard (or another selection) from its own connection and thread until destroyed.
class ClipboardOwner {
 public:
  ClipboardOwner(const std::string& server, Answer answer, std::string text,
                 const char* selection = "CLIPBOARD")
      : answer_(answer),
        text_(std::move(text)),
        selection_(selection),
        thread_([this, server] { Run(server); }) {}
  ~ClipboardOwner() {
    done_ = true;
    thread_.join();
  }
  bool WaitOwning() {
    return x11test::WaitFor([&] { return owning_.load(); }, 5000);
  }

 private:
  static constexpr size_t kPiece = 64 * 1024;

  void Run(const std::string& server) {
    dpy_ = XOpenDisplay(server.c_str());
    w_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 1, 1, 0, 0, 0);
    utf8_ = XInternAtom(dpy_, "UTF8_STRING", False);
    XSetSelectionOwner(dpy_, XInternAtom(dpy_, selection_, False), w_, CurrentTime);
    XSync(dpy_, False);
    owning_ = true;
    x11test::WaitFor(
        [&] {
          while (!closed_ && XPending(dpy_)) {
            XEvent e;
            XNextEvent(dpy_, &e);
            if (e.type == SelectionRequest) OnRequest(e.xselectionrequest);
            if (e.type == PropertyNotify && e.xproperty.state == PropertyDelete &&
                e.xproperty.window == requestor_ && e.xproperty.atom == property_) {
              SendPiece();
            }
          }
          return done_.load();
        },
        30000);
    if (!closed_) XCloseDisplay(dpy_);
  }

  void OnRequest(const XSelectionRequestEvent& r) {
    if (answer_ == Answer::kSilent) return;
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = r.requestor;
    reply.xselection.selection = r.selection;
    reply.xselection.target = r.target;
    reply.xselection.time = r.time;
    reply.xselection.property = None;
    auto put = [&](Atom type, int format, const void* data, int count) {
      XChangeProperty(dpy_, r.requestor, r.property, type, format, PropModeReplace,
                      static_cast<const unsigned char*>(data), count);
      reply.xselection.property = r.property;
    };
    if (answer_ == Answer::kOddType) {
      put(XInternAtom(dpy_, "image/png", False), 8, "\x89PNG", 4);
    } else if (answer_ == Answer::kOddTargetOnly) {
      if (r.target == XInternAtom(dpy_, "text/html", False)) put(r.target, 8, "<b>x</b>", 8);
    } else if (r.target == utf8_ && answer_ == Answer::kText) {
      put(utf8_, 8, text_.data(), static_cast<int>(text_.size()));
    } else if (r.target == utf8_) {
      XSelectInput(dpy_, r.requestor, PropertyChangeMask);
      requestor_ = r.requestor;
      property_ = r.property;
      sent_ = 0;
      long size = static_cast<long>(text_.size());
      put(XInternAtom(dpy_, "INCR", False), 32, &size, 1);
    }
    XSendEvent(dpy_, r.requestor, False, NoEventMask, &reply);
    XSync(dpy_, False);
  }

  void SendPiece() {
    if (answer_ == Answer::kDiesMidway && sent_ > 0) {
      XCloseDisplay(dpy_);
      closed_ = true;
      return;
    }
    size_t n = std::min(kPiece, text_.size() - sent_);
    XChangeProperty(dpy_, requestor_, property_, utf8_, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text_.data() + sent_),
                    static_cast<int>(n));
    sent_ += n;
    if (n == 0) requestor_ = None;  // that was the end marker
    XSync(dpy_, False);
  }

  Answer answer_;
  std::string text_;
  const char* selection_;
  ::Display* dpy_ = nullptr;
  Window w_ = None, requestor_ = None;
  Atom utf8_ = None, property_ = None;
  size_t sent_ = 0;
  bool closed_ = false;
  std::atomic<bool> owning_{false}, done_{false};
  std::thread thread_;
};

// Several megabytes of text, more than one property carries.
std::string LargeText() {
  std::string text;
  while (text.size() < 3 * 1024 * 1024) text += "大きな clipboard テキスト 0123456789 ";
  return text;
}

TEST_P(X11DisplayTest, PasteGetsTheOwnersTextOrNothingWhenItGivesNone) {
  const std::string large = LargeText();
  const std::u16string large16 = utf::Utf8ToUtf16(large);
  struct Case {
    const char* name;
    std::optional<Answer> answer;  // none: nobody owns the clipboard
    std::string text;
    size_t max_length;
    std::optional<std::u16string> expected;
  };
  const Case cases[] = {
      {"no owner", std::nullopt, "", SIZE_MAX, std::nullopt},
      {"text", Answer::kText, "外から pasted", SIZE_MAX, u"外から pasted"},
      {"an empty text", Answer::kText, "", SIZE_MAX, u""},
      {"text with a NUL", Answer::kText, std::string("a\0b", 3), SIZE_MAX,
       std::u16string(u"a\0b", 3)},
      {"bounded", Answer::kText, "abcdef", 4, u"abcd"},
      {"silent owner", Answer::kSilent, "", SIZE_MAX, std::nullopt},
      {"in pieces", Answer::kIncremental, large, SIZE_MAX, large16},
      {"in pieces, bounded", Answer::kIncremental, large, 40000, large16.substr(0, 40000)},
      {"owner dies midway", Answer::kDiesMidway, large, SIZE_MAX, std::nullopt},
      {"only an odd target", Answer::kOddTargetOnly, "", SIZE_MAX, std::nullopt},
      {"data of an odd type", Answer::kOddType, "", SIZE_MAX, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<ClipboardOwner> owner;
    if (c.answer) {
      owner.emplace(server_->name(), *c.answer, c.text);
      ASSERT_TRUE(owner->WaitOwning());
    }
    std::optional<std::u16string> got = display_->ClipboardText(c.max_length);
    EXPECT_EQ(got.has_value(), c.expected.has_value());
    if (got && c.expected) {
      EXPECT_EQ(got->size(), c.expected->size());
      EXPECT_TRUE(*got == *c.expected);
    }
  }
}

// The primary selection goes both ways beside the clipboard, each with a text of its own: ours is
// served until another client selects something, then that client's text is read.
TEST_P(X11DisplayTest, ThePrimarySelectionIsOfferedAndReadBesideTheClipboard) {
  Show("Form1", MainStyle(), kClient);
  ASSERT_NE(WindowOf("Form1"), 0u);
  display_->SetClipboardText(u"copied");
  display_->SetPrimarySelectionText(u"選択 one");
  display_->SetPrimarySelectionText(u"選択 two");  // a selection growing under the pointer
  std::string primary, clipboard;
  std::atomic<bool> read{false};
  std::thread reader([&] {
    ::Display* other = XOpenDisplay(server_->name().c_str());
    primary = x11test::ReadClipboard(other, 3000, "PRIMARY");
    clipboard = x11test::ReadClipboard(other, 3000);
    XCloseDisplay(other);
    read = true;
  });
  PumpUntil([&] { return read.load(); });
  reader.join();
  EXPECT_EQ(primary, "選択 two");
  EXPECT_EQ(clipboard, "copied");
  EXPECT_EQ(display_->PrimarySelectionText(SIZE_MAX), u"選択 two");

  {
    ClipboardOwner other(server_->name(), Answer::kText, "外の選択", "PRIMARY");
    ASSERT_TRUE(other.WaitOwning());
    EXPECT_EQ(display_->PrimarySelectionText(SIZE_MAX), u"外の選択");
    EXPECT_EQ(display_->ClipboardText(SIZE_MAX), u"copied");
  }
  // Its owner gone, the primary selection holds nothing until someone selects again.
  EXPECT_TRUE(PumpUntil([&] { return !display_->PrimarySelectionText(SIZE_MAX).has_value(); }));
}

TEST_P(X11DisplayTest, ALargeCopiedTextGoesOutInPieces) {
  const std::string large = LargeText();
  display_->SetClipboardText(utf::Utf8ToUtf16(large));
  std::string got, first_type;
  int pieces = 0;
  std::atomic<bool> read{false};
  std::thread reader([&] {
    ::Display* other = XOpenDisplay(server_->name().c_str());
    Window w = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(other, w, PropertyChangeMask);
    Atom property = XInternAtom(other, "X11TEST_CLIPBOARD", False);
    XConvertSelection(other, XInternAtom(other, "CLIPBOARD", False),
                      XInternAtom(other, "UTF8_STRING", False), property, w, CurrentTime);
    XFlush(other);
    XEvent e;
    auto take = [&](std::string* bytes) {
      Atom type;
      int format;
      unsigned long count, after;
      unsigned char* data = nullptr;
      XGetWindowProperty(other, w, property, 0, LONG_MAX / 4, True, AnyPropertyType, &type, &format,
                         &count, &after, &data);
      if (bytes && data) bytes->assign(reinterpret_cast<char*>(data), count);
      if (data) XFree(data);
      XFlush(other);
      return type;
    };
    if (x11test::WaitFor([&] { return XCheckTypedWindowEvent(other, w, SelectionNotify, &e); },
                         5000) &&
        e.xselection.property != None) {
      char* name = XGetAtomName(other, take(nullptr));  // taking it asks for the first piece
      first_type = name;
      XFree(name);
      bool end = false;
      x11test::WaitFor(
          [&] {
            while (!end && XCheckTypedWindowEvent(other, w, PropertyNotify, &e)) {
              if (e.xproperty.state != PropertyNewValue) continue;
              std::string piece;
              if (take(&piece) == None) continue;
              end = piece.empty();
              got += piece;
              pieces += !end;
            }
            return end;
          },
          10000);
    }
    XCloseDisplay(other);
    read = true;
  });
  PumpUntil([&] { return read.load(); });
  reader.join();
  EXPECT_EQ(first_type, "INCR");
  EXPECT_GT(pieces, 1);
  EXPECT_EQ(got.size(), large.size());
  EXPECT_TRUE(got == large);
}

TEST_P(X11DisplayTest, AClipboardOwnerThatNeverAnswersCostsASecondAndLosesNoEvents) {
  SurfaceId id = Show("Form1", MainStyle(), kClient);
  Window w = WindowOf("Form1");
  ASSERT_NE(w, 0u);
  ClipboardOwner silent(server_->name(), Answer::kSilent, "");
  ASSERT_TRUE(silent.WaitOwning());
  x11test::SendClose(dpy_, w);  // arrives while the display waits for the owner
  EXPECT_EQ(display_->ClipboardText(SIZE_MAX), std::nullopt);
  EXPECT_TRUE(PumpUntil([&] { return !events_.closed.empty(); }));
  EXPECT_EQ(events_.closed, std::vector<SurfaceId>{id});
}

TEST_P(X11DisplayTest, MaximisedAtFirstShowing) {
  Show("Form1", MainStyle(), kClient, 0, ShowState::kMaximized);
  Window w = WindowOf("Form1");
  ASSERT_NE(w, 0u);
  Rect work = display_->WorkArea();
  ASSERT_TRUE(PumpUntil([&] {
    return !events_.configures.empty() &&
           events_.configures.back().state == ShowState::kMaximized &&
           events_.configures.back().client.Width() > 274;
  }));
  if (wm()) {
    EXPECT_TRUE(x11test::HasAtom(dpy_, w, "_NET_WM_STATE", "_NET_WM_STATE_MAXIMIZED_VERT"));
    EXPECT_TRUE(x11test::HasAtom(dpy_, w, "_NET_WM_STATE", "_NET_WM_STATE_MAXIMIZED_HORZ"));
  } else {
    x11test::Box box = x11test::ClientBox(dpy_, w);
    EXPECT_EQ(box.width, work.Width());
    EXPECT_EQ(box.height, work.Height());
  }
}

TEST_P(X11DisplayTest, MinimisedAtFirstShowingWithoutTakingTheFocus) {
  if (!wm()) GTEST_SKIP() << "iconic windows need a window manager";
  SurfaceId id = Show("Form1", MainStyle(), kClient, 0, ShowState::kMinimized, false);
  Window w = WindowOf("Form1");
  ASSERT_NE(w, 0u);
  auto wm_state = x11test::Longs(dpy_, w, "WM_STATE");
  ASSERT_FALSE(wm_state.empty());
  EXPECT_EQ(wm_state[0], IconicState);
  EXPECT_EQ(x11test::Longs(dpy_, w, "_NET_WM_USER_TIME"), std::vector<long>{0});
  display_->Pump();
  EXPECT_NE(events_.focus, id);
}

TEST_P(X11DisplayTest, StateChangesByTheWindowManagerAreReported) {
  if (!wm()) GTEST_SKIP() << "needs a window manager";
  SurfaceId id = Show("Form1", MainStyle(), kClient);
  Window w = WindowOf("Form1");
  ASSERT_NE(w, 0u);
  // What a taskbar's or a title bar's buttons ask the manager for.
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(dpy_, "_NET_WM_STATE", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = 1;
  e.xclient.data.l[1] = static_cast<long>(XInternAtom(dpy_, "_NET_WM_STATE_MAXIMIZED_VERT", False));
  e.xclient.data.l[2] = static_cast<long>(XInternAtom(dpy_, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
  e.xclient.data.l[3] = 2;
  XSendEvent(dpy_, DefaultRootWindow(dpy_), False,
             SubstructureNotifyMask | SubstructureRedirectMask, &e);
  XSync(dpy_, False);
  EXPECT_TRUE(PumpUntil([&] {
    return !events_.configures.empty() && events_.configures.back().state == ShowState::kMaximized;
  }));
  XIconifyWindow(dpy_, w, DefaultScreen(dpy_));
  XSync(dpy_, False);
  EXPECT_TRUE(PumpUntil([&] {
    return !events_.configures.empty() && events_.configures.back().state == ShowState::kMinimized;
  }));
  display_->SetShowState(id, ShowState::kNormal, true);
  EXPECT_TRUE(PumpUntil([&] {
    return !events_.configures.empty() && events_.configures.back().state != ShowState::kMinimized;
  }));
}

TEST_P(X11DisplayTest, AMoveByTheWindowManagerIsReportedInDesktopCoordinates) {
  Show("Form1", MainStyle(), kClient);
  Window w = WindowOf("Form1");
  ASSERT_NE(w, 0u);
  if (wm()) {
    // Framed and placed: only then is a move the manager's last word.
    ASSERT_TRUE(PumpUntil([&] {
      return x11test::Longs(dpy_, w, "_NET_FRAME_EXTENTS").size() == 4 &&
             x11test::TopLevelOf(dpy_, w) != w;
    }));
  }
  PumpFor(300);
  events_.configures.clear();
  const int x = kClient.left + 40, y = kClient.top + 30;
  if (wm()) {
    // As a pager or a keyboard move asks the manager; it moves the frame and tells the client
    // in a synthetic event.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(dpy_, "_NET_MOVERESIZE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = StaticGravity | (1 << 8) | (1 << 9) | (2 << 12);
    e.xclient.data.l[1] = x;
    e.xclient.data.l[2] = y;
    XSendEvent(dpy_, DefaultRootWindow(dpy_), False,
               SubstructureNotifyMask | SubstructureRedirectMask, &e);
  } else {
    XMoveWindow(dpy_, w, x, y);  // another client moves it
  }
  XSync(dpy_, False);
  ASSERT_TRUE(PumpUntil([&] {
    return !events_.configures.empty() && events_.configures.back().client.left == x &&
           events_.configures.back().client.top == y;
  }));
  EXPECT_EQ(events_.configures.back().client.Width(), 274);
  EXPECT_EQ(events_.configures.back().client.Height(), 131);
  x11test::Box box = x11test::ClientBox(dpy_, w);
  EXPECT_EQ(box.x, x);
  EXPECT_EQ(box.y, y);
}

// Another client resizing the window `n` times (through the manager, when one runs), growing it
// past what was presented so that exposures come too; the last size is `last`.
void ResizeStorm(::Display* dpy, Window w, int n, int width, int height, int last_w, int last_h) {
  for (int i = 0; i + 1 < n; ++i) {
    XResizeWindow(dpy, w, static_cast<unsigned>(width + i % 50),
                  static_cast<unsigned>(height + i % 30));
  }
  XResizeWindow(dpy, w, static_cast<unsigned>(last_w), static_cast<unsigned>(last_h));
  XSync(dpy, False);
}

TEST_P(X11DisplayTest, AStormOfResizesComesAsItsLastSizeAndOneRepairPerBatch) {
  SurfaceId id = Show("Form1", MainStyle(), kClient);
  Window w = WindowOf("Form1");
  ASSERT_NE(w, 0u);
  Present(id, kClient, 0xCC2020);
  PumpFor(300);
  events_.configures.clear();
  events_.exposes = 0;

  ResizeStorm(dpy_, w, 3000, 280, 140, 380, 230);
  // Once the window has its last size, every event of the storm is on its way to the display.
  ASSERT_TRUE(x11test::WaitFor(
      [&] {
        x11test::Box box = x11test::ClientBox(dpy_, w);
        return box.width == 380 && box.height == 230;
      },
      20000));
  int pumps = 0;
  ASSERT_TRUE(x11test::WaitFor(
      [&] {
        display_->Pump();
        ++pumps;
        return !events_.configures.empty() && events_.configures.back().client.Width() == 380 &&
               events_.configures.back().client.Height() == 230;
      },
      5000));
  EXPECT_LE(static_cast<int>(events_.configures.size()), pumps) << "only the last size matters";
  // What the presented pixmap does not cover is one area, told as at most two rectangles.
  EXPECT_LE(events_.exposes, 2 * pumps);
}

TEST_P(X11DisplayTest, AClickBetweenTwoResizeStormsComesBetweenTheirSizes) {
  // Without a manager the resizes and the click reach the server on one connection, in order.
  if (wm()) GTEST_SKIP() << "a manager takes resize requests in its own time";
  SurfaceId id = Show("Form1", MainStyle(), kClient);
  Window w = WindowOf("Form1");
  ASSERT_NE(w, 0u);
  Present(id, kClient, 0xCC2020);
  PumpFor(300);
  events_.configures.clear();
  events_.order.clear();

  ResizeStorm(dpy_, w, 500, 280, 140, 300, 150);
  x11test::MovePointer(dpy_, kClient.left + 30, kClient.top + 20);
  XTestFakeButtonEvent(dpy_, 1, True, CurrentTime);
  XTestFakeButtonEvent(dpy_, 1, False, CurrentTime);
  ResizeStorm(dpy_, w, 500, 400, 240, 420, 250);
  ASSERT_TRUE(PumpUntil([&] {
    return events_.buttons.size() == 2 && !events_.configures.empty() &&
           events_.configures.back().client.Width() == 420;
  }));
  size_t first_button = events_.order.find('B');
  ASSERT_EQ(events_.order.find("BB"), first_button) << events_.order;
  ASSERT_GT(first_button, 0u) << "no size before the click";
  const ConfigureEvent& before = events_.configures[first_button - 1];
  EXPECT_EQ(before.client.Width(), 300) << "the click came before the first storm was told";
  EXPECT_EQ(before.client.Height(), 150);
  EXPECT_LT(first_button + 2, events_.order.size()) << "no size after the click";
}

TEST_P(X11DisplayTest, AProtocolErrorIsReportedOnceAndIsNotFatal) {
  SurfaceId id = Show("Form1", MainStyle(), kClient);
  Window w = WindowOf("Form1");
  ASSERT_NE(w, 0u);
  // The window vanishes under us (another client destroys it).
  XDestroyWindow(dpy_, w);
  XSync(dpy_, False);
  std::string log_path =
      x11test::ArtifactPath("protocol_error" + server_->name().substr(1) + ".log");
  fflush(stderr);
  int saved = dup(2);
  int log = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(log, 2);
  display_->SetTitle(id, u"again");
  display_->SetTitle(id, u"and again");
  bool alive = true;
  x11test::WaitFor(
      [&] {
        alive = alive && display_->Wait(10);
        return false;
      },
      300);
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  close(log);
  EXPECT_TRUE(alive);
  std::ifstream in(log_path);
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(in, line)) lines.push_back(line);
  ASSERT_GE(lines.size(), 1u);
  EXPECT_NE(lines[0].find("BadWindow"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("ChangeProperty"), std::string::npos) << lines[0];
  size_t change_property_lines = 0;
  for (const std::string& l : lines) {
    if (l.find("ChangeProperty") != std::string::npos) ++change_property_lines;
  }
  EXPECT_EQ(change_property_lines, 1u);
}

TEST_P(X11DisplayTest, WakeEndsAWaitWithoutLimit) {
  std::thread waker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    display_->Wake();
  });
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(display_->Wait(-1));
  // Generous bound: without the wake-up this would never return at all.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  waker.join();
}

TEST_P(X11DisplayTest, ALostServerEndsTheLoop) {
  Show("Form1", MainStyle(), kClient);
  ASSERT_NE(WindowOf("Form1"), 0u);
  server_->Kill();
  dpy_ = nullptr;
  EXPECT_FALSE(display_->Wait(-1));
  EXPECT_FALSE(display_->Pump());
  // Everything after the loss is harmless.
  SurfaceId id = display_->CreateSurface(MainStyle(), kClient, 0);
  display_->SetTitle(id, u"gone");
  display_->Present(id, nullptr, Rect{});
  display_.reset();
}

TEST_P(X11DisplayTest, AServerLostInTheMiddleOfDrawingEndsTheLoopToo) {
  SurfaceId id = Show("Form1", MainStyle(), kClient);
  ASSERT_NE(WindowOf("Form1"), 0u);
  server_->Kill();
  dpy_ = nullptr;
  // The display has not noticed yet: these write to a dead connection.
  for (int i = 0; i < 50; ++i) {
    Present(id, kClient, 0x123456);
    display_->SetTitle(id, u"still drawing");
  }
  EXPECT_FALSE(display_->Wait(-1));
}

#if defined(X11TEST_LEAK_CHECKER)
// Built with the leak checker only (the asan preset), which it asks directly.
// A window manager rewrites the root's properties as our windows go; whatever of that reaches
// Xlib while it closes the connection is never freed. Another client here changes a root
// property without pause while the display closes, again and again.
TEST_P(X11DisplayTest, ClosingWhileTheRootChangesLeavesNothingBehind) {
  for (int round = 0; round < 20; ++round) {
    if (!display_) {
      std::string error;
      display_ = winsys::x11::CreateX11Display(&error);
      ASSERT_TRUE(display_) << error;
      display_->SetEventSink(&events_);
    }
    SurfaceId id = Show("Form1", MainStyle(), kClient);
    ASSERT_NE(WindowOf("Form1"), 0u);
    Present(id, kClient, 0xFFFFFF);  // drawing makes cairo take part in the closing
    std::atomic<bool> stop{false};
    std::thread rewriter([&] {
      ::Display* other = XOpenDisplay(server_->name().c_str());
      Atom property = XInternAtom(other, "_TEST_ROOT_CHURN", False);
      for (long n = 0; !stop; ++n) {
        XChangeProperty(other, DefaultRootWindow(other), property, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&n), 1);
        XFlush(other);
      }
      XCloseDisplay(other);
    });
    display_.reset();
    stop = true;
    rewriter.join();
  }
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
}
#endif

INSTANTIATE_TEST_SUITE_P(WindowManagers, X11DisplayTest, ::testing::Values(false, true),
                         [](const auto& p) { return p.param ? "Openbox" : "Bare"; });
INSTANTIATE_TEST_SUITE_P(WindowManagers, X11KeyboardTest, ::testing::Values(false, true),
                         [](const auto& p) { return p.param ? "Openbox" : "Bare"; });
INSTANTIATE_TEST_SUITE_P(WindowManagers, X11KeyboardWithoutImTest, ::testing::Values(false, true),
                         [](const auto& p) { return p.param ? "Openbox" : "Bare"; });

}  // namespace
