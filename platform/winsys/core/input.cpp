// Input turned into messages: the display's raw pointer and key events become mouse and key
// messages when the queue takes them, so that hit-testing sees the capture and activation of
// that moment. Also the key state, TranslateMessage and TrackMouseEvent.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/window.h"

namespace winsys::core {
namespace {

using Kind = InputEvent::Kind;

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

// The key state after a key event: the key itself, its generic or sided twin, and the modifiers
// the display reports with any other key.
void NoteKey(State& s, const InputEvent& e) {
  bool sided = e.vk >= VK_LSHIFT && e.vk <= VK_RMENU;
  bool modifier = e.vk == VK_SHIFT || e.vk == VK_CONTROL || e.vk == VK_MENU || sided;
  if (!modifier) ApplyModifiers(s, e.modifiers);
  SetKey(s, static_cast<int>(e.vk), e.down);
  if (sided) {
    static constexpr int kGeneric[] = {VK_SHIFT,   VK_SHIFT, VK_CONTROL,
                                       VK_CONTROL, VK_MENU,  VK_MENU};
    SetKey(s, kGeneric[e.vk - VK_LSHIFT], e.down);
  }
}

void OnKeyInput(State& s, const InputEvent& e) {
  if (e.down) s.last_input_keyboard = true;
  NoteKey(s, e);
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
}

void OnTextInput(State& s, const InputEvent& e) {
  Window* target = s.focus ? s.focus : s.active;
  if (target && EnabledTree(target)) PushReady(s, target->hwnd, WM_CHAR, e.unit, 1, e.time);
}

void OnLeaveInput(State& s, const InputEvent& e) {
  if (s.mouse_tracked && Root(s.mouse_tracked)->surface == e.surface) TellLeave(s);
}

// What every pointer event does first: the cursor, the modifiers, and a leave now due.
void NotePointer(State& s, const InputEvent& e) {
  SetCursorPoint(s, POINT{e.x, e.y});
  ApplyModifiers(s, e.modifiers);
  if (s.mouse_tracked && ClientUnder(s, e.surface, POINT{e.x, e.y}) != s.mouse_tracked) {
    TellLeave(s);
  }
}

// A disabled top level (a modal dialog's owner) gets no input; a click brings its dialog forward
// instead.
void OnDisabledTopLevel(Window* top, const InputEvent& e) {
  if (e.kind != Kind::kButton || !e.down) return;
  if (Window* popup = EnabledPopupOf(top)) {
    Activate(popup, WA_CLICKACTIVE, true);
    MessageBeep(0);
  }
}

// The window a pointer event goes to (the capture, else the deepest enabled window under the
// pointer), or null when it goes nowhere. `hit` stays HTCLIENT for the capture.
Window* PointerTarget(State& s, const InputEvent& e, LRESULT* hit) {
  if (s.capture) return s.capture;
  POINT pt{e.x, e.y};
  Window* top = TopLevelFor(s, e.surface, pt);
  if (!top) return nullptr;
  if (!Enabled(top)) {
    OnDisabledTopLevel(top, e);
    return nullptr;
  }
  Window* target = HitChild(top, pt, hit);
  return target && EnabledTree(target) ? target : nullptr;
}

// A press on an inactive top level asks WM_MOUSEACTIVATE first; false when the press is eaten or
// its window is gone.
bool MouseActivate(State& s, Window* target, LRESULT hit, UINT down_msg) {
  Window* top = Root(target);
  if (top == s.active) return true;
  HWND hwnd = target->hwnd;
  LRESULT ma = Send(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top->hwnd),
                    MAKELPARAM(hit, down_msg));
  if (!Find(hwnd)) return false;
  if (ma == MA_ACTIVATE || ma == MA_ACTIVATEANDEAT) {
    Activate(top, WA_CLICKACTIVE, true);
    if (!Find(hwnd)) return false;
  }
  return ma != MA_ACTIVATEANDEAT && ma != MA_NOACTIVATEANDEAT;
}

// The message of a press: a double click when the last press was the same button on the same
// window, close and soon enough, and the class asks for double clicks. Remembers this press.
UINT PressMessage(State& s, const Window* target, const InputEvent& e, UINT down_msg) {
  HWND hwnd = target->hwnd;
  POINT pt{e.x, e.y};
  bool dbl_class = target->cls && (target->cls->wc.style & CS_DBLCLKS);
  int dx = GetSystemMetrics(SM_CXDOUBLECLK) / 2, dy = GetSystemMetrics(SM_CYDOUBLECLK) / 2;
  bool is_double =
      !s.last_was_double && s.last_click_hwnd == hwnd && s.last_click_message == down_msg &&
      e.time - s.last_click_time <= GetDoubleClickTime() &&
      std::abs(pt.x - s.last_click_pt.x) <= dx && std::abs(pt.y - s.last_click_pt.y) <= dy;
  s.last_was_double = is_double;
  s.last_click_hwnd = hwnd;
  s.last_click_message = down_msg;
  s.last_click_time = e.time;
  s.last_click_pt = pt;
  return is_double && dbl_class ? down_msg + 2 : down_msg;
}

// Queues a mouse message: the client form (client coordinates, the keys held) when the pointer is
// over the client area or captured, else the non-client twin with the hit-test code.
void PushMouse(State& s, Window* target, UINT msg, bool client, LRESULT hit, const InputEvent& e) {
  if (client) {
    POINT o = ClientOriginScreen(target);
    PushReady(s, target->hwnd, msg, MouseKeys(s), MAKELPARAM(e.x - o.x, e.y - o.y), e.time);
  } else {
    UINT nc = msg - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
    PushReady(s, target->hwnd, nc, static_cast<WPARAM>(hit), MAKELPARAM(e.x, e.y), e.time);
  }
}

void OnPointerMoveInput(State& s, const InputEvent& e) {
  NotePointer(s, e);
  LRESULT hit = HTCLIENT;
  Window* target = PointerTarget(s, e, &hit);
  if (!target) return;
  PushMouse(s, target, WM_MOUSEMOVE, hit == HTCLIENT || s.capture, hit, e);
}

struct ButtonKeys {
  display::MouseButton button;
  UINT down_msg;
  int vk;
};

constexpr ButtonKeys kButtons[] = {
    {display::MouseButton::kLeft, WM_LBUTTONDOWN, VK_LBUTTON},
    {display::MouseButton::kRight, WM_RBUTTONDOWN, VK_RBUTTON},
    {display::MouseButton::kMiddle, WM_MBUTTONDOWN, VK_MBUTTON},
};

ButtonKeys KeysOf(display::MouseButton button) {
  for (const ButtonKeys& b : kButtons) {
    if (b.button == button) return b;
  }
  return ButtonKeys{button, 0, 0};
}

void OnButtonInput(State& s, const InputEvent& e) {
  if (e.down) s.last_input_keyboard = false;
  NotePointer(s, e);
  ButtonKeys keys = KeysOf(e.button);
  SetKey(s, keys.vk, e.down);
  LRESULT hit = HTCLIENT;
  Window* target = PointerTarget(s, e, &hit);
  if (!target) return;
  if (e.down && !s.capture && !MouseActivate(s, target, hit, keys.down_msg)) return;
  bool client = hit == HTCLIENT || s.capture;
  if (!e.down) {
    PushMouse(s, target, keys.down_msg + 1, client, hit, e);
    return;
  }
  HWND hwnd = target->hwnd;
  UINT msg = PressMessage(s, target, e, keys.down_msg);
  if (client) {
    POINT pt{e.x, e.y};
    NotifyParents(target, keys.down_msg, &pt);
    if (!(target = Find(hwnd))) return;
  }
  PushMouse(s, target, msg, client, hit, e);
}

}  // namespace

void ConvertInput(State& s, const InputEvent& e) {
  switch (e.kind) {
    case Kind::kMove:
      return OnPointerMoveInput(s, e);
    case Kind::kButton:
      return OnButtonInput(s, e);
    case Kind::kLeave:
      return OnLeaveInput(s, e);
    case Kind::kKey:
      return OnKeyInput(s, e);
    case Kind::kText:
      return OnTextInput(s, e);
    case Kind::kConfigure:
      return;  // the queue applies it
  }
}

void SetCursorPoint(State& s, POINT pt) {
  std::lock_guard<std::mutex> hold(s.lock);
  s.cursor = pt;
}

Window* HitChild(Window* w, POINT pt, LRESULT* hit) {
  POINT o = ClientOriginScreen(w);
  RECT c = ClientRectLocal(w);
  OffsetRect(&c, o.x, o.y);
  if (PtInRect(&c, pt)) {
    // The children under the point, topmost first; only those near it are looked at.
    POINT local{pt.x - o.x, pt.y - o.y};
    std::vector<Window*> under;
    ForEachChildNear(w, RECT{local.x, local.y, local.x + 1, local.y + 1}, [&](Window* child) {
      if ((child->style & WS_VISIBLE) && Enabled(child) && PtInRect(&child->rect, local)) {
        under.push_back(child);
      }
    });
    std::sort(under.begin(), under.end(), HigherFirst());
    std::vector<HWND> handles;
    for (Window* child : under) handles.push_back(child->hwnd);
    for (HWND h : handles) {
      Window* child = Find(h);
      if (!child) continue;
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

}  // namespace winsys::core

using namespace winsys::core;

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
