// The message queue: posted messages, input, WM_PAINT and WM_TIMER synthesis, and the display's
// events turned into input.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "core/window.h"

namespace winsys::core {
namespace {

void Lost() {
  std::fprintf(stderr, "enumcheck: the connection to the display was lost\n");
  std::exit(1);
}

// PostMessageW reads the cursor from any thread; it changes only under the lock.
void SetCursorPoint(State& s, POINT pt) {
  std::lock_guard<std::mutex> hold(s.lock);
  s.cursor = pt;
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

void SetKey(State& s, int vk, bool down) {
  BYTE& k = s.key_state[vk & 0xFF];
  if (down && !(k & 0x80)) k ^= 0x01;
  k = static_cast<BYTE>(down ? (k | 0x80) : (k & ~0x80));
}

void ApplyModifiers(State& s, uint32_t mods) {
  auto put = [&](int vk, int left, bool down) {
    bool was = s.key_state[vk] & 0x80;
    if (was != down) {
      SetKey(s, vk, down);
      SetKey(s, left, down);
    }
  };
  put(VK_SHIFT, VK_LSHIFT, mods & display::kShift);
  put(VK_CONTROL, VK_LCONTROL, mods & display::kControl);
  put(VK_MENU, VK_LMENU, mods & display::kAlt);
}

Window* TopLevelAt(State& s, POINT pt) {
  for (Window* t : s.desktop->children) {
    if (!(t->style & WS_VISIBLE) || t->minimized) continue;
    RECT r = WindowRectScreen(t);
    if (PtInRect(&r, pt)) return t;
  }
  return nullptr;
}

// The top level a pointer event at `pt` is over: the one of its surface, or the topmost there.
Window* TopLevelFor(State& s, display::SurfaceId surface, POINT pt) {
  if (!surface) return TopLevelAt(s, pt);
  for (Window* t : s.desktop->children) {
    if (t->surface != surface) continue;
    RECT r = WindowRectScreen(t);
    return PtInRect(&r, pt) ? t : nullptr;
  }
  return nullptr;
}

// The window whose client area is under the pointer, whoever holds the capture.
Window* ClientUnder(State& s, display::SurfaceId surface, POINT pt) {
  Window* top = TopLevelFor(s, surface, pt);
  if (!top) return nullptr;
  LRESULT hit = HTCLIENT;
  Window* w = HitChild(top, pt, &hit);
  return hit == HTCLIENT ? w : nullptr;
}

LPARAM KeyLParam(const State& s, const InputEvent& e, bool system) {
  uint32_t lp = 1;
  if (system && (s.key_state[VK_MENU] & 0x80)) lp |= 1u << 29;
  if (!e.down || e.repeat) lp |= 1u << 30;
  if (!e.down) lp |= 1u << 31;
  return static_cast<LPARAM>(lp);
}

void PushReady(State& s, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, DWORD time) {
  MSG m{};
  m.hwnd = hwnd;
  m.message = msg;
  m.wParam = wp;
  m.lParam = lp;
  m.time = time;
  m.pt = s.cursor;
  s.ready_input.push_back(m);
}

// TrackMouseEvent's leave is told once, then tracking ends. It queues as input does, so that it
// comes before what the pointer does next.
void TellLeave(State& s) {
  Window* t = s.mouse_tracked;
  s.mouse_tracked = nullptr;
  PushReady(s, t->hwnd, WM_MOUSELEAVE, 0, 0, static_cast<DWORD>(NowMs()));
}

WPARAM MouseKeys(const State& s) {
  WPARAM k = 0;
  if (s.key_state[VK_LBUTTON] & 0x80) k |= MK_LBUTTON;
  if (s.key_state[VK_RBUTTON] & 0x80) k |= MK_RBUTTON;
  if (s.key_state[VK_MBUTTON] & 0x80) k |= MK_MBUTTON;
  if (s.key_state[VK_SHIFT] & 0x80) k |= MK_SHIFT;
  if (s.key_state[VK_CONTROL] & 0x80) k |= MK_CONTROL;
  return k;
}

// Turns one raw event into the messages it produces (possibly none).
void ConvertInput(State& s, const InputEvent& e) {
  if (e.kind == InputEvent::Kind::kKey && e.down) s.last_input_keyboard = true;
  if (e.kind == InputEvent::Kind::kButton && e.down) s.last_input_keyboard = false;
  if (e.kind == InputEvent::Kind::kText) {
    Window* target = s.focus ? s.focus : s.active;
    if (target && EnabledTree(target)) PushReady(s, target->hwnd, WM_CHAR, e.unit, 1, e.time);
    return;
  }
  if (e.kind == InputEvent::Kind::kKey) {
    bool modifier = e.vk == VK_SHIFT || e.vk == VK_CONTROL || e.vk == VK_MENU ||
                    (e.vk >= VK_LSHIFT && e.vk <= VK_RMENU);
    if (!modifier) ApplyModifiers(s, e.modifiers);
    SetKey(s, static_cast<int>(e.vk), e.down);
    if (e.vk >= VK_LSHIFT && e.vk <= VK_RMENU) {
      static constexpr int kGeneric[] = {VK_SHIFT,   VK_SHIFT, VK_CONTROL,
                                         VK_CONTROL, VK_MENU,  VK_MENU};
      SetKey(s, kGeneric[e.vk - VK_LSHIFT], e.down);
    }
    Window* target = s.focus;
    bool alt = (s.key_state[VK_MENU] & 0x80) != 0;
    bool system = alt || e.vk == VK_F10 || e.vk == VK_MENU;
    if (!target) {
      // Without a focus window the active window gets its keys as system keys.
      target = s.active;
      system = true;
    }
    if (!target || !EnabledTree(target)) return;
    if (alt && (s.key_state[VK_CONTROL] & 0x80)) system = false;
    UINT msg = system ? (e.down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (e.down ? WM_KEYDOWN : WM_KEYUP);
    PushReady(s, target->hwnd, msg, e.vk, KeyLParam(s, e, system), e.time);
    return;
  }

  if (e.kind == InputEvent::Kind::kLeave) {
    if (s.mouse_tracked && Root(s.mouse_tracked)->surface == e.surface) TellLeave(s);
    return;
  }
  SetCursorPoint(s, POINT{e.x, e.y});
  ApplyModifiers(s, e.modifiers);
  if (s.mouse_tracked && ClientUnder(s, e.surface, POINT{e.x, e.y}) != s.mouse_tracked) {
    TellLeave(s);
  }
  UINT down_msg = 0;
  int vk = 0;
  if (e.kind == InputEvent::Kind::kButton) {
    switch (e.button) {
      case display::MouseButton::kLeft:
        down_msg = WM_LBUTTONDOWN;
        vk = VK_LBUTTON;
        break;
      case display::MouseButton::kRight:
        down_msg = WM_RBUTTONDOWN;
        vk = VK_RBUTTON;
        break;
      case display::MouseButton::kMiddle:
        down_msg = WM_MBUTTONDOWN;
        vk = VK_MBUTTON;
        break;
    }
    SetKey(s, vk, e.down);
  }

  POINT pt{e.x, e.y};
  Window* target = nullptr;
  LRESULT hit = HTCLIENT;
  if (s.capture) {
    target = s.capture;
  } else {
    Window* top = TopLevelFor(s, e.surface, pt);
    if (!top) return;
    if (!Enabled(top)) {
      // A disabled top level (a modal dialog's owner) gets no input; a click brings its
      // dialog forward instead.
      if (e.kind == InputEvent::Kind::kButton && e.down) {
        if (Window* popup = EnabledPopupOf(top)) {
          Activate(popup, WA_CLICKACTIVE, true);
          MessageBeep(0);
        }
      }
      return;
    }
    target = HitChild(top, pt, &hit);
    if (!target) return;
  }
  if (!EnabledTree(target) && !s.capture) return;

  HWND hwnd = target->hwnd;
  if (e.kind == InputEvent::Kind::kButton && e.down && !s.capture) {
    Window* top = Root(target);
    if (top != s.active) {
      LRESULT ma = Send(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top->hwnd),
                        MAKELPARAM(hit, down_msg));
      if (!Find(hwnd)) return;
      if (ma == MA_ACTIVATE || ma == MA_ACTIVATEANDEAT) {
        Activate(top, WA_CLICKACTIVE, true);
        if (!Find(hwnd)) return;
      }
      if (ma == MA_ACTIVATEANDEAT || ma == MA_NOACTIVATEANDEAT) return;
    }
  }

  bool client = hit == HTCLIENT || s.capture;
  UINT msg = WM_MOUSEMOVE;
  if (e.kind == InputEvent::Kind::kButton) {
    msg = e.down ? down_msg : down_msg + 1;
    if (e.down) {
      bool dbl_class = target->cls && (target->cls->wc.style & CS_DBLCLKS);
      int dx = GetSystemMetrics(SM_CXDOUBLECLK) / 2, dy = GetSystemMetrics(SM_CYDOUBLECLK) / 2;
      bool is_double =
          !s.last_was_double && s.last_click_hwnd == hwnd && s.last_click_message == down_msg &&
          e.time - s.last_click_time <= GetDoubleClickTime() &&
          std::abs(pt.x - s.last_click_pt.x) <= dx && std::abs(pt.y - s.last_click_pt.y) <= dy;
      if (is_double && dbl_class) msg = down_msg + 2;
      s.last_was_double = is_double;
      s.last_click_hwnd = hwnd;
      s.last_click_message = down_msg;
      s.last_click_time = e.time;
      s.last_click_pt = pt;
    }
  }
  if (client && e.kind == InputEvent::Kind::kButton && e.down) {
    NotifyParents(target, down_msg, &pt);
    if (!(target = Find(hwnd))) return;
  }
  if (client) {
    POINT o = ClientOriginScreen(target);
    PushReady(s, hwnd, msg, MouseKeys(s), MAKELPARAM(pt.x - o.x, pt.y - o.y), e.time);
  } else {
    UINT nc = msg - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
    PushReady(s, hwnd, nc, static_cast<WPARAM>(hit), MAKELPARAM(pt.x, pt.y), e.time);
  }
}

Timer* DueTimer(State& s, HWND filter, uint64_t now) {
  Timer* best = nullptr;
  for (Timer& t : s.timers) {
    if (t.due_ms > now || !MatchesWindow(t.hwnd, filter)) continue;
    if (!best || t.due_ms < best->due_ms) best = &t;
  }
  return best;
}

bool TakeMessage(State& s, MSG* out, HWND filter, UINT lo, UINT hi, bool remove) {
  {
    std::lock_guard<std::mutex> hold(s.lock);
    for (auto it = s.posted.begin(); it != s.posted.end(); ++it) {
      if (MatchesRange(it->message, lo, hi) && MatchesWindow(it->hwnd, filter)) {
        *out = *it;
        if (remove) s.posted.erase(it);
        return true;
      }
    }
  }
  for (;;) {
    for (auto it = s.ready_input.begin(); it != s.ready_input.end(); ++it) {
      if (MatchesRange(it->message, lo, hi) && MatchesWindow(it->hwnd, filter)) {
        *out = *it;
        if (remove) s.ready_input.erase(it);
        return true;
      }
    }
    if (s.raw_input.empty()) break;
    InputEvent e = s.raw_input.front();
    s.raw_input.pop_front();
    ConvertInput(s, e);
  }
  {
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.quit_pending && MatchesRange(WM_QUIT, lo, hi)) {
      *out = MSG{};
      out->message = WM_QUIT;
      out->wParam = static_cast<WPARAM>(s.quit_code);
      out->time = static_cast<DWORD>(NowMs());
      out->pt = s.cursor;
      if (remove) s.quit_pending = false;
      return true;
    }
  }
  if (MatchesRange(WM_PAINT, lo, hi)) {
    Window* f = filter && filter != reinterpret_cast<HWND>(-1) ? Find(filter) : nullptr;
    if (filter != reinterpret_cast<HWND>(-1) && (!filter || f)) {
      if (Window* w = NextPaintWindow(f)) {
        *out = MSG{};
        out->hwnd = w->hwnd;
        out->message = WM_PAINT;
        out->time = static_cast<DWORD>(NowMs());
        out->pt = s.cursor;
        return true;
      }
    }
  }
  if (MatchesRange(WM_TIMER, lo, hi)) {
    uint64_t now = NowMs();
    if (Timer* t = DueTimer(s, filter, now)) {
      *out = MSG{};
      out->hwnd = t->hwnd;
      out->message = WM_TIMER;
      out->wParam = t->id;
      out->lParam = reinterpret_cast<LPARAM>(t->proc);
      out->time = static_cast<DWORD>(now);
      out->pt = s.cursor;
      if (remove) t->due_ms = now + t->elapse;
      return true;
    }
  }
  return false;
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
  void OnExpose(display::SurfaceId surface, const display::Rect&) override {
    if (Window* w = Find(WindowFromSurfaceInternal(surface))) PresentAll(w);
  }
  void OnConfigure(display::SurfaceId surface, const display::Rect& client,
                   display::ShowState state) override {
    Window* w = Find(WindowFromSurfaceInternal(surface));
    if (!w) return;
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
      RECT r{client.left - w->insets.left, client.top - w->insets.top,
             client.right + w->insets.right, client.bottom + w->insets.bottom};
      if (!EqualRect(&r, &w->rect)) {
        w->told_client = client;
        SetWindowPos(h, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      }
    }
    s.from_display = false;
  }
  void OnCloseRequest(display::SurfaceId surface) override {
    Window* w = Find(WindowFromSurfaceInternal(surface));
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
    Window* w = Find(WindowFromSurfaceInternal(surface));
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

 private:
  static HWND WindowFromSurfaceInternal(display::SurfaceId surface) {
    for (Window* t : St().desktop->children) {
      if (t->surface == surface) return t->hwnd;
    }
    return nullptr;
  }
};

bool PumpDisplay(State& s) {
  return s.display->Pump();
}

// Runs the loop's wait: returns when something may be there to take.
void WaitForWork(State& s) {
  if (!s.display->Wait(NextTimeout(s))) Lost();
}

bool GetOrPeek(MSG* msg, HWND hwnd, UINT lo, UINT hi, UINT remove, bool wait) {
  State& s = St();
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  for (;;) {
    if (s.call_depth == 0) s.graveyard.clear();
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

// The deepest window under `pt` inside `w` (w's window rectangle contains pt), honouring
// HTTRANSPARENT and skipping hidden and disabled children. Fills the hit-test code.
Window* HitChild(Window* w, POINT pt, LRESULT* hit) {
  POINT o = ClientOriginScreen(w);
  RECT c = ClientRectLocal(w);
  OffsetRect(&c, o.x, o.y);
  if (PtInRect(&c, pt)) {
    for (Window* child : w->children) {
      if (!(child->style & WS_VISIBLE) || !Enabled(child)) continue;
      RECT r = WindowRectScreen(child);
      if (!PtInRect(&r, pt)) continue;
      HWND h = child->hwnd;
      LRESULT code = Send(child, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
      if (!Find(h)) return nullptr;
      if (code == HTTRANSPARENT) continue;
      Window* deeper = HitChild(child, pt, hit);
      if (deeper) return deeper;
      *hit = code;
      return child;
    }
  }
  HWND h = w->hwnd;
  *hit = Send(w, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
  return Find(h) ? w : nullptr;
}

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
    std::erase_if(s.posted, [hwnd](const MSG& m) { return m.hwnd == hwnd; });
  }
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
    if (hwnd && (!s.live_handles.count(HandleToULong(hwnd)) ||
                 reinterpret_cast<uintptr_t>(hwnd) != HandleToULong(hwnd))) {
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

namespace {

// The character a key makes on a US layout, or 0.
char16_t KeyChar(UINT vk, bool shift, bool caps) {
  if (vk >= 'A' && vk <= 'Z') {
    bool upper = shift != caps;
    return static_cast<char16_t>(upper ? vk : vk + 32);
  }
  if (vk >= '0' && vk <= '9') {
    static constexpr char16_t kShifted[] = u")!@#$%^&*(";
    return shift ? kShifted[vk - '0'] : static_cast<char16_t>(vk);
  }
  if (vk == VK_SPACE) return u' ';
  struct Punct {
    UINT vk;
    char16_t plain, shifted;
  };
  static constexpr Punct kPunct[] = {
      {0xBA, u';', u':'},  {0xBB, u'=', u'+'}, {0xBC, u',', u'<'},  {0xBD, u'-', u'_'},
      {0xBE, u'.', u'>'},  {0xBF, u'/', u'?'}, {0xC0, u'`', u'~'},  {0xDB, u'[', u'{'},
      {0xDC, u'\\', u'|'}, {0xDD, u']', u'}'}, {0xDE, u'\'', u'"'},
  };
  for (const Punct& p : kPunct) {
    if (p.vk == vk) return shift ? p.shifted : p.plain;
  }
  // The numeric keypad's digits and operators.
  if (vk >= 0x60 && vk <= 0x69) return static_cast<char16_t>(u'0' + (vk - 0x60));
  switch (vk) {
    case 0x6A:
      return u'*';
    case 0x6B:
      return u'+';
    case 0x6D:
      return u'-';
    case 0x6E:
      return u'.';
    case 0x6F:
      return u'/';
    default:
      return 0;
  }
}

}  // namespace

BOOL WINAPI TranslateMessage(const MSG* msg) {
  if (!msg) return FALSE;
  if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return FALSE;
  State& s = St();
  UINT vk = static_cast<UINT>(msg->wParam);
  bool shift = s.key_state[VK_SHIFT] & 0x80;
  bool ctrl = s.key_state[VK_CONTROL] & 0x80;
  bool alt = s.key_state[VK_MENU] & 0x80;
  bool caps = s.key_state[VK_CAPITAL] & 0x01;
  char16_t ch = 0;
  switch (vk) {
    case VK_BACK:
      ch = 8;
      break;
    case VK_TAB:
      ch = 9;
      break;
    case VK_RETURN:
      ch = 13;
      break;
    case VK_ESCAPE:
      ch = 27;
      break;
    default:
      if (ctrl && !alt) {
        if (vk >= 'A' && vk <= 'Z') ch = static_cast<char16_t>(vk - 'A' + 1);
      } else if (!s.display->DeliversKeyText() || msg->message == WM_SYSKEYDOWN) {
        ch = KeyChar(vk, shift, caps);
      }
  }
  if (!ch) return FALSE;
  MSG m = *msg;
  m.message = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  m.wParam = ch;
  // The character comes next, ahead of anything posted meanwhile.
  std::lock_guard<std::mutex> hold(s.lock);
  s.posted.push_front(m);
  return TRUE;
}

BOOL WINAPI TrackMouseEvent(LPTRACKMOUSEEVENT track) {
  if (!track || track->cbSize != sizeof(TRACKMOUSEEVENT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  State& s = St();
  if (track->dwFlags & TME_QUERY) {
    Window* t = s.mouse_tracked;
    *track = TRACKMOUSEEVENT{sizeof(TRACKMOUSEEVENT), t ? static_cast<DWORD>(TME_LEAVE) : 0,
                             t ? t->hwnd : nullptr, 0};
    return TRUE;
  }
  // Only the client area's leave is tracked; hover and the non-client area are not.
  if (track->dwFlags & ~static_cast<DWORD>(TME_LEAVE | TME_CANCEL)) {
    SetLastError(ERROR_INVALID_FLAGS);
    return FALSE;
  }
  Window* w = Lookup(track->hwndTrack);
  if (!w) return FALSE;
  if (!(track->dwFlags & TME_LEAVE)) return TRUE;
  if (track->dwFlags & TME_CANCEL) {
    if (s.mouse_tracked == w) s.mouse_tracked = nullptr;
    return TRUE;
  }
  s.mouse_tracked = w;
  // Asked for a window the pointer is not over, the leave is due at once.
  POINT cursor;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    cursor = s.cursor;
  }
  if (ClientUnder(s, 0, cursor) != w) TellLeave(s);
  return TRUE;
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

SHORT WINAPI GetKeyState(int virtual_key) {
  State* s = StIfStarted();
  if (!s) return 0;
  BYTE k = s->key_state[virtual_key & 0xFF];
  return static_cast<SHORT>(((k & 0x80) ? 0x8000 : 0) | (k & 0x01));
}

SHORT WINAPI GetAsyncKeyState(int virtual_key) {
  State* s = StIfStarted();
  if (!s) return 0;
  return static_cast<SHORT>((s->key_state[virtual_key & 0xFF] & 0x80) ? 0x8000 : 0);
}
