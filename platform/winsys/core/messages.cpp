// The message queue: posted messages, input, WM_PAINT and WM_TIMER synthesis, and the display's
// events (input is recorded raw here and turned into messages in input.cpp).
#include <errno.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "core/display_access.h"
#include "bootstrap.h"
#include "core/window.h"

namespace winsys::core {
namespace {

void Lost() {
  std::fprintf(stderr, "%s: the connection to the display was lost\n",
               program_invocation_short_name);
  std::exit(1);
}

bool MatchesRange(UINT m, UINT lo, UINT hi) {
  return (lo == 0 && hi == 0) || (m >= lo && m <= hi);
}

// The hwnd filter of GetMessageW/PeekMessageW: null for all, -1 for thread messages only, else
// the window and its children.
bool MatchesWindow(HWND msg_hwnd, HWND filter) {
  if (!filter) return true;
  if (filter == reinterpret_cast<HWND>(-1)) return msg_hwnd == nullptr;
  if (msg_hwnd == filter) return true;
  Window* f = Find(filter);
  Window* m = Find(msg_hwnd);
  return f && m && IsDescendant(f, m);
}

Timer* DueTimer(State& s, HWND filter, uint64_t now) {
  Timer* best = nullptr;
  for (Timer& t : s.timers) {
    if (t.due_ms > now || !MatchesWindow(t.hwnd, filter)) continue;
    if (!best || t.due_ms < best->due_ms) best = &t;
  }
  return best;
}

// The queue's parts, each taking (or, without `remove`, peeking at) the first message there that
// passes the filter.
bool TakePosted(State& s, MSG* out, HWND filter, UINT lo, UINT hi, bool remove) {
  std::lock_guard<std::mutex> hold(s.lock);
  for (auto it = s.posted.begin(); it != s.posted.end(); ++it) {
    if (MatchesRange(it->message, lo, hi) && MatchesWindow(it->hwnd, filter)) {
      *out = *it;
      if (remove) s.posted.erase(it);
      return true;
    }
  }
  return false;
}

bool IsPointer(const InputEvent& e) {
  using Kind = InputEvent::Kind;
  return e.kind == Kind::kMove || e.kind == Kind::kButton || e.kind == Kind::kLeave;
}

// The window manager's word on a top level's place, size and show state, applied at once.
void ApplyConfigure(Window* w, const display::Rect& client, display::ShowState state) {
  State& s = St();
  s.from_display = true;
  HWND h = w->hwnd;
  switch (state) {
    case display::ShowState::kHidden:
      break;
    case display::ShowState::kMinimized:
      if (!w->minimized) ShowWindow(h, SW_SHOWMINNOACTIVE);
      break;
    case display::ShowState::kMaximized:
      if (!w->maximized) ShowWindow(h, SW_SHOWMAXIMIZED);
      break;
    case display::ShowState::kNormal:
      if (w->minimized || w->maximized) ShowWindow(h, SW_RESTORE);
      break;
  }
  if ((w = Find(h)) && state != display::ShowState::kMinimized) {
    RECT r{client.left - w->insets.left, client.top - w->insets.top, client.right + w->insets.right,
           client.bottom + w->insets.bottom};
    if (!EqualRect(&r, &w->rect)) {
      w->told_client = client;
      SetWindowPos(h, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  s.from_display = false;
}

bool SameTold(const Window* w, const QueuedConfigures& q) {
  const display::Rect& a = w->told_client;
  const display::Rect& b = q.told_client;
  return w->told_state == q.told_state && a.left == b.left && a.top == b.top &&
         a.right == b.right && a.bottom == b.bottom;
}

// A configure taken from the queue. It is dropped when the core has asked the display for
// something else since the report: the display's answer to that comes later, or (without a
// window manager) the display already did as asked.
void ApplyQueuedConfigure(State& s, const InputEvent& e) {
  auto it = s.queued_configures.find(e.surface);
  if (it == s.queued_configures.end()) return;
  QueuedConfigures queued = it->second;
  if (--it->second.count == 0) s.queued_configures.erase(it);
  Window* w = Find(WindowFromSurface(e.surface));
  if (!w) return;
  HWND h = w->hwnd;
  if (SameTold(w, queued)) ApplyConfigure(w, e.client, e.state);
  // What this one changed is no request of the core's: the next report waiting for the surface
  // measures against it.
  it = s.queued_configures.find(e.surface);
  if (it != s.queued_configures.end() && (w = Find(h))) {
    it->second.told_client = w->told_client;
    it->second.told_state = w->told_state;
  }
}

// Configures queue with input, so that pointer input before them is hit-tested against the
// geometry it saw. Only the last size matters: an earlier report for the surface with no pointer
// input after it gives way to this one.
void QueueConfigure(State& s, Window* w, const display::Rect& client, display::ShowState state) {
  QueuedConfigures& queued = s.queued_configures[w->surface];
  if (queued.count == 0) {
    queued.told_client = w->told_client;
    queued.told_state = w->told_state;
  }
  for (auto it = s.raw_input.end(); queued.count > 0 && it != s.raw_input.begin();) {
    --it;
    if (IsPointer(*it)) break;
    if (it->kind == InputEvent::Kind::kConfigure && it->surface == w->surface) {
      s.raw_input.erase(it);
      --queued.count;
      break;
    }
  }
  InputEvent e;
  e.kind = InputEvent::Kind::kConfigure;
  e.surface = w->surface;
  e.time = static_cast<DWORD>(NowMs());
  e.client = client;
  e.state = state;
  s.raw_input.push_back(e);
  ++queued.count;
}

// Raw input is converted only as far as needed to find a message that passes.
bool TakeInput(State& s, MSG* out, HWND filter, UINT lo, UINT hi, bool remove) {
  for (;;) {
    for (auto it = s.ready_input.begin(); it != s.ready_input.end(); ++it) {
      if (MatchesRange(it->message, lo, hi) && MatchesWindow(it->hwnd, filter)) {
        *out = *it;
        if (remove) s.ready_input.erase(it);
        return true;
      }
    }
    if (s.raw_input.empty()) return false;
    InputEvent e = s.raw_input.front();
    s.raw_input.pop_front();
    if (e.kind == InputEvent::Kind::kConfigure) {
      ApplyQueuedConfigure(s, e);
    } else {
      ConvertInput(s, e);
    }
  }
}

MSG Synthesised(const State& s, HWND hwnd, UINT message, uint64_t now) {
  MSG m{};
  m.hwnd = hwnd;
  m.message = message;
  m.time = static_cast<DWORD>(now);
  m.pt = s.cursor;
  return m;
}

// WM_QUIT comes whatever the filter range asks for, as documented: a loop that filters must
// still end.
bool TakeQuit(State& s, MSG* out, bool remove) {
  std::lock_guard<std::mutex> hold(s.lock);
  if (!s.quit_pending) return false;
  *out = Synthesised(s, nullptr, WM_QUIT, NowMs());
  out->wParam = static_cast<WPARAM>(s.quit_code);
  if (remove) s.quit_pending = false;
  return true;
}

// WM_PAINT is never removed: it comes until the window is validated.
bool TakePaint(State& s, MSG* out, HWND filter, UINT lo, UINT hi) {
  if (!MatchesRange(WM_PAINT, lo, hi) || filter == reinterpret_cast<HWND>(-1)) return false;
  Window* f = filter ? Find(filter) : nullptr;
  if (filter && !f) return false;
  Window* w = NextPaintWindow(f);
  if (!w) return false;
  *out = Synthesised(s, w->hwnd, WM_PAINT, NowMs());
  return true;
}

bool TakeTimer(State& s, MSG* out, HWND filter, UINT lo, UINT hi, bool remove) {
  if (!MatchesRange(WM_TIMER, lo, hi)) return false;
  uint64_t now = NowMs();
  Timer* t = DueTimer(s, filter, now);
  if (!t) return false;
  *out = Synthesised(s, t->hwnd, WM_TIMER, now);
  out->wParam = t->id;
  out->lParam = reinterpret_cast<LPARAM>(t->proc);
  if (remove) t->due_ms = now + t->elapse;
  return true;
}

bool TakeMessage(State& s, MSG* out, HWND filter, UINT lo, UINT hi, bool remove) {
  return TakePosted(s, out, filter, lo, hi, remove) || TakeInput(s, out, filter, lo, hi, remove) ||
         TakeQuit(s, out, remove) || TakePaint(s, out, filter, lo, hi) ||
         TakeTimer(s, out, filter, lo, hi, remove);
}

int NextTimeout(State& s) {
  if (s.timers.empty()) return -1;
  uint64_t now = NowMs();
  uint64_t next = UINT64_MAX;
  for (const Timer& t : s.timers) next = std::min(next, t.due_ms);
  if (next <= now) return 0;
  return static_cast<int>(std::min<uint64_t>(next - now, 1u << 30));
}

class Sink : public display::DisplayEvents {
 public:
  void OnPointerMove(display::SurfaceId surface, int x, int y, uint32_t modifiers) override {
    State& s = St();
    SetCursorPoint(s, POINT{x, y});
    InputEvent e;
    e.kind = InputEvent::Kind::kMove;
    e.surface = surface;
    e.x = x;
    e.y = y;
    e.modifiers = modifiers;
    e.time = static_cast<DWORD>(NowMs());
    // Consecutive moves collapse into the latest, as a real queue does.
    if (!s.raw_input.empty() && s.raw_input.back().kind == InputEvent::Kind::kMove) {
      s.raw_input.back() = e;
    } else {
      s.raw_input.push_back(e);
    }
  }
  void OnPointerButton(display::SurfaceId surface, display::MouseButton button, bool down, int x,
                       int y, uint32_t modifiers) override {
    State& s = St();
    SetCursorPoint(s, POINT{x, y});
    InputEvent e;
    e.kind = InputEvent::Kind::kButton;
    e.surface = surface;
    e.button = button;
    e.down = down;
    e.x = x;
    e.y = y;
    e.modifiers = modifiers;
    e.time = static_cast<DWORD>(NowMs());
    s.raw_input.push_back(e);
  }
  void OnPointerLeave(display::SurfaceId surface) override {
    InputEvent e;
    e.kind = InputEvent::Kind::kLeave;
    e.surface = surface;
    e.time = static_cast<DWORD>(NowMs());
    St().raw_input.push_back(e);
  }
  void OnKey(display::SurfaceId surface, uint32_t virtual_key, bool down, bool repeat,
             uint32_t modifiers) override {
    InputEvent e;
    e.kind = InputEvent::Kind::kKey;
    e.surface = surface;
    e.vk = virtual_key & 0xFF;
    e.down = down;
    e.repeat = repeat;
    e.modifiers = modifiers;
    e.time = static_cast<DWORD>(NowMs());
    St().raw_input.push_back(e);
  }
  void OnText(display::SurfaceId surface, const std::u16string& text) override {
    for (char16_t unit : text) {
      InputEvent e;
      e.kind = InputEvent::Kind::kText;
      e.surface = surface;
      e.unit = unit;
      e.time = static_cast<DWORD>(NowMs());
      St().raw_input.push_back(e);
    }
  }
  // Only what the store holds can be shown again; what lies beyond it (a window grown by its
  // manager) is invalid and comes with the paint.
  void OnExpose(display::SurfaceId surface, const display::Rect& area) override {
    Window* w = Find(WindowFromSurface(surface));
    if (!w || !w->store) return;
    const int scale = St().display->DeviceScale();
    display::Rect shown{std::max(area.left, 0), std::max(area.top, 0),
                        std::min(area.right, cairo_image_surface_get_width(w->store) / scale),
                        std::min(area.bottom, cairo_image_surface_get_height(w->store) / scale)};
    if (shown.Width() <= 0 || shown.Height() <= 0) return;
    cairo_surface_flush(w->store);
    St().display->Present(surface, w->store, shown);
  }
  void OnConfigure(display::SurfaceId surface, const display::Rect& client,
                   display::ShowState state) override {
    if (Window* w = Find(WindowFromSurface(surface))) QueueConfigure(St(), w, client, state);
  }
  void OnCloseRequest(display::SurfaceId surface) override {
    Window* w = Find(WindowFromSurface(surface));
    if (!w) return;
    if (!Enabled(w)) {
      if (Window* popup = EnabledPopupOf(w)) Activate(popup, WA_ACTIVE, true);
      MessageBeep(0);
      return;
    }
    PostMessageW(w->hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
  }
  void OnFocus(display::SurfaceId surface, bool focused) override {
    State& s = St();
    Window* w = Find(WindowFromSurface(surface));
    if (!w) return;
    // The display activated a window that its popup blocks: the popup takes over, and the
    // display hears of it.
    s.from_display = !focused || Enabled(w);
    if (focused) {
      if (!Enabled(w)) {
        if (Window* popup = EnabledPopupOf(w)) Activate(popup, WA_ACTIVE, true);
      } else if (s.active != w) {
        Activate(w, WA_ACTIVE, false);
      }
    } else if (s.active == w) {
      Activate(nullptr, WA_INACTIVE, false);
    }
    s.from_display = false;
  }
};

bool PumpDisplay(State& s) {
  return s.display->Pump();
}

// Runs the loop's wait: returns when something may be there to take.
void WaitForWork(State& s) {
  if (s.presented && !s.after_first_frame_done) {
    // Before the first sleep, not on a timer: once idle, the program wakes for nothing.
    s.after_first_frame_done = true;
    s.display->ShowDrawn();  // the frame is whole: shown before that work, not after it
    bootstrap::AfterFirstFrame();
    return;  // the caller looks at its queue again before it sleeps
  }
  if (!s.display->Wait(NextTimeout(s))) Lost();
}

bool GetOrPeek(MSG* msg, HWND hwnd, UINT lo, UINT hi, UINT remove, bool wait) {
  State& s = St();
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  for (;;) {
    if (s.call_depth == 0) EmptyGraveyard(s);
    if (!PumpDisplay(s)) Lost();
    if (TakeMessage(s, msg, hwnd, lo, hi, (remove & PM_REMOVE) != 0)) {
      s.message_time = msg->time;
      return true;
    }
    if (!wait) return false;
    WaitForWork(s);
  }
}

}  // namespace

uint64_t NowMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::unique_ptr<display::DisplayEvents> MakeDisplaySink() {
  return std::make_unique<Sink>();
}

void DropMessagesFor(HWND hwnd) {
  State& s = St();
  {
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.posted.empty()) std::erase_if(s.posted, [hwnd](const MSG& m) { return m.hwnd == hwnd; });
  }
  if (!s.ready_input.empty())
    std::erase_if(s.ready_input, [hwnd](const MSG& m) { return m.hwnd == hwnd; });
}

void ResetQueue() {
  State& s = St();
  {
    std::lock_guard<std::mutex> hold(s.lock);
    s.posted.clear();
    s.quit_pending = false;
    s.quit_code = 0;
  }
  s.raw_input.clear();
  s.queued_configures.clear();
  s.ready_input.clear();
  s.timers.clear();
}

}  // namespace winsys::core

using namespace winsys::core;
namespace display = winsys::display;

LRESULT WINAPI SendMessageW(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  Window* w = Lookup(hwnd);
  if (!w) return 0;
  return Send(w, msg, wparam, lparam);
}

BOOL WINAPI PostMessageW(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  // May run on any thread: touch only what the lock guards.
  State& s = St();
  {
    std::lock_guard<std::mutex> hold(s.lock);
    if (hwnd && (reinterpret_cast<uintptr_t>(hwnd) != HandleToULong(hwnd) ||
                 !s.windows.Find(HandleToULong(hwnd)))) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    MSG m{};
    m.hwnd = hwnd;
    m.message = msg;
    m.wParam = wparam;
    m.lParam = lparam;
    m.time = static_cast<DWORD>(NowMs());
    m.pt = s.cursor;
    s.posted.push_back(m);
  }
  s.display->Wake();
  return TRUE;
}

BOOL WINAPI GetMessageW(LPMSG msg, HWND hwnd, UINT filter_min, UINT filter_max) {
  if (hwnd && hwnd != reinterpret_cast<HWND>(-1) && !Lookup(hwnd)) return -1;
  if (!GetOrPeek(msg, hwnd, filter_min, filter_max, PM_REMOVE, true)) return -1;
  return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL WINAPI PeekMessageW(LPMSG msg, HWND hwnd, UINT filter_min, UINT filter_max, UINT remove) {
  if (hwnd && hwnd != reinterpret_cast<HWND>(-1) && !Lookup(hwnd)) return FALSE;
  return GetOrPeek(msg, hwnd, filter_min, filter_max, remove, false) ? TRUE : FALSE;
}

BOOL WINAPI WaitMessage(void) {
  State& s = St();
  MSG m;
  if (!PumpDisplay(s)) Lost();
  if (TakeMessage(s, &m, nullptr, 0, 0, false)) return TRUE;
  WaitForWork(s);
  return TRUE;
}

void WINAPI PostQuitMessage(int exit_code) {
  State& s = St();
  {
    std::lock_guard<std::mutex> hold(s.lock);
    s.quit_pending = true;
    s.quit_code = exit_code;
  }
  s.display->Wake();
}

DWORD WINAPI GetMessageTime(void) {
  State* s = StIfStarted();
  return s ? s->message_time : 0;
}

LRESULT WINAPI DispatchMessageW(const MSG* msg) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (msg->message == WM_TIMER && msg->lParam) {
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  if (!msg->hwnd) return 0;
  Window* w = Lookup(msg->hwnd);
  if (!w) return 0;
  return Send(w, msg->message, msg->wParam, msg->lParam);
}

UINT_PTR WINAPI SetTimer(HWND hwnd, UINT_PTR id, UINT elapse_ms, TIMERPROC proc) {
  State& s = St();
  if (hwnd && !Lookup(hwnd)) return 0;
  elapse_ms = std::clamp<UINT>(elapse_ms, 10u, 0x7FFFFFFFu);
  if (!hwnd) id = s.next_timer_id++;
  for (Timer& t : s.timers) {
    if (t.hwnd == hwnd && t.id == id) {
      t.elapse = elapse_ms;
      t.proc = proc;
      t.due_ms = NowMs() + elapse_ms;
      return hwnd ? 1 : id;
    }
  }
  s.timers.push_back(Timer{hwnd, id, elapse_ms, proc, NowMs() + elapse_ms});
  return hwnd ? (id ? id : 1) : id;
}

BOOL WINAPI KillTimer(HWND hwnd, UINT_PTR id) {
  State& s = St();
  auto before = s.timers.size();
  std::erase_if(s.timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  // A WM_TIMER already taken from the queue is gone; none is pending for a killed timer.
  if (s.timers.size() == before) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}
