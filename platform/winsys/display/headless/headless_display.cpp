// The headless desktop: an in-memory screen that composites every shown top level in a frame
// of our own, takes injected input and keeps the clipboard.
#include "display/headless/headless_display.h"

#include <errno.h>  // program_invocation_short_name
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>

#include "core/display_access.h"
#include "display/frame.h"
#include "display/headless/headless_desktop.h"

namespace winsys::headless {
namespace {

using display::Frame;
using display::FramePart;

constexpr double kDesktop[] = {0.16, 0.33, 0.50};

bool Inside(const display::Rect& r, int x, int y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

struct Surface {
  display::FrameStyle style;
  display::Rect client;
  display::Rect restored;  // the client before our maximise box maximised it
  display::ShowState state = display::ShowState::kHidden;
  display::SurfaceId owner = 0;
  std::u16string title;
  display::Image icon;
  cairo_surface_t* store = nullptr;
};

class Desktop;
Desktop* g_desktop = nullptr;

class Desktop final : public display::Display, public HeadlessDesktop {
 public:
  Desktop() {
    wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_fd_ < 0) {
      std::fprintf(stderr, "%s: cannot create the headless desktop's wake-up: %s\n",
                   program_invocation_short_name, std::strerror(errno));
      std::exit(1);
    }
    if (const char* size = std::getenv("WINSYS_SCREEN")) {
      int w = 0, h = 0;
      if (std::sscanf(size, "%dx%d", &w, &h) == 2 && w > 0 && h > 0) {
        screen_ = display::Rect{0, 0, w, h};
      } else {
        std::fprintf(stderr, "%s: WINSYS_SCREEN=%s is not WIDTHxHEIGHT; using %dx%d\n",
                     program_invocation_short_name, size, screen_.right, screen_.bottom);
      }
    }
    g_desktop = this;
  }
  ~Desktop() override {
    for (auto& [id, s] : surfaces_) {
      if (s.store) cairo_surface_destroy(s.store);
    }
    close(wake_fd_);
    if (g_desktop == this) g_desktop = nullptr;
  }

  // ---- display::Display
  void SetEventSink(display::DisplayEvents* sink) override { sink_ = sink; }
  display::Rect PrimaryScreen() const override { return screen_; }
  display::Rect WorkArea() const override { return screen_; }

  display::FrameExtents Extents(const display::FrameStyle& style) const override {
    return Frame::ExtentsOf(style);
  }

  display::SurfaceId CreateSurface(const display::FrameStyle& style, const display::Rect& client,
                                   display::SurfaceId owner) override {
    display::SurfaceId id = next_id_++;
    Surface& s = surfaces_[id];
    s.style = style;
    s.client = client;
    s.restored = client;
    s.owner = owner;
    return id;
  }
  void DestroySurface(display::SurfaceId id) override {
    auto it = surfaces_.find(id);
    if (it == surfaces_.end()) return;
    if (it->second.store) cairo_surface_destroy(it->second.store);
    surfaces_.erase(it);
    if (pressed_surface_ == id) pressed_surface_ = 0;
    if (hovered_ == id) hovered_ = 0;
  }
  void SetTitle(display::SurfaceId id, const std::u16string& title) override {
    if (Surface* s = Get(id)) s->title = title;
  }
  void SetIcon(display::SurfaceId id, const display::Image& icon) override {
    if (Surface* s = Get(id)) s->icon = icon;
  }
  void SetGeometry(display::SurfaceId id, const display::Rect& client) override {
    if (Surface* s = Get(id)) s->client = client;
  }
  void SetShowState(display::SurfaceId id, display::ShowState state, bool) override {
    if (Surface* s = Get(id)) s->state = state;
  }
  void Activate(display::SurfaceId) override {}
  void Present(display::SurfaceId id, cairo_surface_t* store, const display::Rect&) override {
    Surface* s = Get(id);
    if (!s || s->store == store) return;
    if (s->store) cairo_surface_destroy(s->store);
    s->store = cairo_surface_reference(store);
  }
  bool DeliversKeyText() const override { return delivers_key_text_; }
  void SetClipboardText(const std::u16string& text) override { clipboard_ = text; }
  std::u16string ClipboardText() override { return clipboard_; }

  bool Pump() override {
    if (lost_) return false;
    Deliver();
    return true;
  }
  bool Wait(int timeout_ms) override {
    if (lost_) return false;
    if (!pending_.empty()) {
      Deliver();
      return true;
    }
    if (!steps_.empty()) {
      auto step = std::move(steps_.front());
      steps_.pop_front();
      step();
      Deliver();
      return true;
    }
    pollfd p{wake_fd_, POLLIN, 0};
    int r = poll(&p, 1, timeout_ms);
    if (r < 0 && errno != EINTR) return false;
    uint64_t count;
    while (read(wake_fd_, &count, sizeof count) > 0) {
    }
    Deliver();
    return true;
  }
  void Wake() override {
    uint64_t one = 1;
    ssize_t n = write(wake_fd_, &one, sizeof one);
    (void)n;  // a full counter already wakes the waiter
  }

  // ---- HeadlessDesktop
  void MoveMouse(int x, int y) override {
    pointer_x_ = x;
    pointer_y_ = y;
    display::SurfaceId target = pressed_surface_ ? pressed_surface_ : ClientAt(x, y);
    // As a screen does: the surface the pointer was over hears that it went.
    if (hovered_ && hovered_ != target) {
      display::SurfaceId left = hovered_;
      Queue([=](display::DisplayEvents* e) { e->OnPointerLeave(left); });
    }
    hovered_ = target;
    Queue([=](display::DisplayEvents* e) { e->OnPointerMove(target, x, y, 0); });
  }

  void MouseButton(display::MouseButton button, bool down) override {
    int x = pointer_x_, y = pointer_y_;
    if (down) {
      display::SurfaceId id = TopAt(x, y);
      if (!id) return;
      Surface* s = Get(id);
      if (Inside(s->client, x, y)) {
        pressed_surface_ = id;
        Queue([=](display::DisplayEvents* e) { e->OnPointerButton(id, button, true, x, y, 0); });
        return;
      }
      frame_press_ = id;
      frame_part_ = FrameOf(*s).PartAt(x, y);
      Queue([=](display::DisplayEvents* e) { e->OnFocus(id, true); });
      return;
    }
    if (pressed_surface_) {
      display::SurfaceId id = pressed_surface_;
      pressed_surface_ = 0;
      Queue([=](display::DisplayEvents* e) { e->OnPointerButton(id, button, false, x, y, 0); });
      return;
    }
    display::SurfaceId id = frame_press_;
    frame_press_ = 0;
    Surface* s = Get(id);
    if (!s || button != display::MouseButton::kLeft || FrameOf(*s).PartAt(x, y) != frame_part_)
      return;
    switch (frame_part_) {
      case FramePart::kClose:
        Queue([=](display::DisplayEvents* e) { e->OnCloseRequest(id); });
        break;
      case FramePart::kMinimize: {
        display::Rect client = s->client;
        Queue([=, this](display::DisplayEvents* e) {
          Configure(id, client, display::ShowState::kMinimized);
          e->OnConfigure(id, client, display::ShowState::kMinimized);
        });
        break;
      }
      case FramePart::kMaximize: {
        bool maximized = s->state == display::ShowState::kMaximized;
        display::Rect client = maximized ? s->restored : MaximizedClient(*s);
        if (!maximized) s->restored = s->client;
        auto state = maximized ? display::ShowState::kNormal : display::ShowState::kMaximized;
        Queue([=, this](display::DisplayEvents* e) {
          Configure(id, client, state);
          e->OnConfigure(id, client, state);
        });
        break;
      }
      default:
        break;
    }
  }

  void Click(int x, int y) override {
    MoveMouse(x, y);
    MouseButton(display::MouseButton::kLeft, true);
    MouseButton(display::MouseButton::kLeft, false);
  }
  void DoubleClick(int x, int y) override {
    Click(x, y);
    Click(x, y);
  }
  void Key(uint32_t virtual_key, bool down, uint32_t modifiers) override {
    display::SurfaceId id = ActiveSurface();
    Queue([=](display::DisplayEvents* e) { e->OnKey(id, virtual_key, down, false, modifiers); });
  }
  void PressKey(uint32_t virtual_key, uint32_t modifiers) override {
    Key(virtual_key, true, modifiers);
    Key(virtual_key, false, modifiers);
  }
  void TypeText(const std::u16string& text) override {
    display::SurfaceId id = ActiveSurface();
    Queue([=](display::DisplayEvents* e) { e->OnText(id, text); });
  }
  void RequestClose(HWND top_level) override {
    display::SurfaceId id = core::SurfaceOfWindow(top_level);
    if (!id) return;
    Queue([=](display::DisplayEvents* e) { e->OnCloseRequest(id); });
  }

  void SetDeliversKeyText(bool delivers) override { delivers_key_text_ = delivers; }
  void LoseDisplay() override {
    lost_ = true;
    Wake();
  }

  void RunUntilIdle() override {
    for (;;) {
      Deliver();
      MSG msg;
      if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
          // Leave the quit for the program's own loop.
          PostQuitMessage(static_cast<int>(msg.wParam));
          return;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        continue;
      }
      if (pending_.empty()) return;
    }
  }
  void WhenIdle(std::function<void()> step) override {
    steps_.push_back(std::move(step));
    Wake();
  }
  size_t PendingIdleSteps() const override { return steps_.size(); }

  std::vector<TopLevel> TopLevels() const override {
    std::vector<TopLevel> out;
    for (HWND h = GetWindow(GetDesktopWindow(), GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
      display::SurfaceId id = core::SurfaceOfWindow(h);
      auto it = surfaces_.find(id);
      if (it == surfaces_.end()) continue;
      const Surface& s = it->second;
      TopLevel t;
      t.hwnd = h;
      t.surface = id;
      t.title = s.title;
      t.client = s.client;
      t.frame = FrameOf(s).Outer();
      t.state = s.state;
      t.style = s.style;
      t.owner = s.owner;
      t.active = GetActiveWindow() == h;
      t.has_icon = !s.icon.pixels.empty();
      out.push_back(t);
    }
    return out;
  }
  display::Rect Screen() const override { return screen_; }

  cairo_surface_t* Snapshot() const override {
    cairo_surface_t* out =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, screen_.Width(), screen_.Height());
    cairo_t* cr = cairo_create(out);
    cairo_set_source_rgb(cr, kDesktop[0], kDesktop[1], kDesktop[2]);
    cairo_paint(cr);
    std::vector<TopLevel> tops = TopLevels();
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
      if (it->state == display::ShowState::kHidden || it->state == display::ShowState::kMinimized)
        continue;
      DrawWindow(cr, surfaces_.at(it->surface), it->active);
    }
    cairo_destroy(cr);
    cairo_surface_flush(out);
    return out;
  }

  bool SaveScreenshot(const std::string& png_path) const override {
    cairo_surface_t* shot = Snapshot();
    cairo_status_t status = cairo_surface_write_to_png(shot, png_path.c_str());
    cairo_surface_destroy(shot);
    if (status != CAIRO_STATUS_SUCCESS) {
      std::fprintf(stderr, "%s: cannot write the screenshot %s: %s\n",
                   program_invocation_short_name, png_path.c_str(), cairo_status_to_string(status));
      return false;
    }
    return true;
  }
  std::u16string Clipboard() const override { return clipboard_; }

 private:
  // As a window manager does, the desktop applies its own changes before reporting them.
  void Configure(display::SurfaceId id, const display::Rect& client, display::ShowState state) {
    if (Surface* s = Get(id)) {
      s->client = client;
      s->state = state;
    }
  }

  Surface* Get(display::SurfaceId id) {
    auto it = surfaces_.find(id);
    return it == surfaces_.end() ? nullptr : &it->second;
  }

  static Frame FrameOf(const Surface& s) { return Frame(s.style, s.client); }

  display::Rect MaximizedClient(const Surface& s) const {
    display::FrameExtents e = Extents(s.style);
    return display::Rect{screen_.left + e.left, screen_.top + e.top, screen_.right - e.right,
                         screen_.bottom - e.bottom};
  }

  // The topmost shown surface whose frame contains the point.
  display::SurfaceId TopAt(int x, int y) const {
    for (const TopLevel& t : TopLevels()) {
      if (t.state == display::ShowState::kHidden || t.state == display::ShowState::kMinimized)
        continue;
      if (Inside(t.frame, x, y)) return t.surface;
    }
    return 0;
  }
  display::SurfaceId ClientAt(int x, int y) const {
    display::SurfaceId id = TopAt(x, y);
    return id && Inside(surfaces_.at(id).client, x, y) ? id : 0;
  }
  display::SurfaceId ActiveSurface() const { return core::SurfaceOfWindow(GetActiveWindow()); }

  void Queue(std::function<void(display::DisplayEvents*)> event) {
    pending_.push_back(std::move(event));
    Wake();
  }
  void Deliver() {
    if (!sink_) return;
    std::deque<std::function<void(display::DisplayEvents*)>> now;
    now.swap(pending_);
    for (auto& e : now) e(sink_);
  }

  void DrawWindow(cairo_t* cr, const Surface& s, bool active) const {
    FrameOf(s).Paint(cr, s.title, s.icon, active);
    if (s.store) {
      cairo_save(cr);
      cairo_rectangle(cr, s.client.left, s.client.top, s.client.Width(), s.client.Height());
      cairo_clip(cr);
      cairo_set_source_surface(cr, s.store, s.client.left, s.client.top);
      cairo_paint(cr);
      cairo_restore(cr);
    } else {
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_rectangle(cr, s.client.left, s.client.top, s.client.Width(), s.client.Height());
      cairo_fill(cr);
    }
  }

  display::DisplayEvents* sink_ = nullptr;
  display::Rect screen_{0, 0, 1280, 1024};
  std::map<display::SurfaceId, Surface> surfaces_;
  display::SurfaceId next_id_ = 1;
  std::deque<std::function<void(display::DisplayEvents*)>> pending_;
  std::deque<std::function<void()>> steps_;
  std::u16string clipboard_;
  int wake_fd_ = -1;
  bool delivers_key_text_ = false;
  bool lost_ = false;
  int pointer_x_ = 0, pointer_y_ = 0;
  display::SurfaceId pressed_surface_ = 0;
  display::SurfaceId hovered_ = 0;  // the surface under the pointer, told when it leaves
  display::SurfaceId frame_press_ = 0;
  FramePart frame_part_ = FramePart::kNone;
};

}  // namespace

std::unique_ptr<display::Display> CreateHeadlessDisplay() {
  return std::make_unique<Desktop>();
}

HeadlessDesktop* HeadlessDesktop::Get() {
  core::CurrentDisplay();
  return g_desktop;
}

}  // namespace winsys::headless
