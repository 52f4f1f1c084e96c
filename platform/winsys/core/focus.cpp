// Keyboard focus, activation, mouse capture and enabling.
#include <algorithm>

#include "core/window.h"
#include "win_events.h"

namespace winsys::core {
namespace {

HWND H(Window* w) {
  return w ? w->hwnd : nullptr;
}

// The next top level to take over when `leaving` stops being active: its owner if that can be
// activated, else the topmost one that can.
Window* Successor(Window* leaving) {
  State& s = St();
  auto can = [&](Window* t) {
    return t && t != leaving && t->alive && !t->destroying && (t->style & WS_VISIBLE) &&
           !t->minimized && Enabled(t) && t->parent == s.desktop && !IsDescendant(leaving, t) &&
           t->owner != leaving;
  };
  if (leaving && can(leaving->owner)) return leaving->owner;
  for (Window* t : s.desktop->children) {
    if (can(t)) return t;
  }
  return nullptr;
}

// A focus still inside the top level that lost the activation, once the new one had its say.
void KillFocusLeftIn(HWND old_top) {
  State& s = St();
  Window* old = Find(old_top);
  if (!s.focus || !old || (s.focus != old && !IsDescendant(old, s.focus))) return;
  Window* f = s.focus;
  s.focus = nullptr;
  Send(f, WM_KILLFOCUS, 0, 0);
}

}  // namespace

// Whether `top` is above all its siblings but the windows it owns, which stay above their owner.
bool AtTop(Window* top) {
  for (Window* t : top->parent->children) {
    if (t == top) return true;
    bool owned = false;
    for (Window* o = t->owner; o && !owned; o = o->owner) owned = o == top;
    if (!owned) return false;
  }
  return true;
}

Window* EnabledPopupOf(Window* owner) {
  State& s = St();
  for (Window* t : s.desktop->children) {
    if (t->owner == owner && (t->style & WS_VISIBLE) && Enabled(t)) return t;
  }
  for (Window* t : s.desktop->children) {
    if (t->owner == owner && (t->style & WS_VISIBLE)) {
      if (Window* deeper = EnabledPopupOf(t)) return deeper;
    }
  }
  return nullptr;
}

void Activate(Window* top, int how, bool tell_display) {
  State& s = St();
  if (top) top = Root(top);
  if (top && top->parent != s.desktop) return;
  Window* old = s.active;
  if (old == top) return;
  HWND new_h = H(top);
  HWND old_h = H(old);
  if (old) {
    Send(old, WM_NCACTIVATE, FALSE, reinterpret_cast<LPARAM>(new_h));
    if ((old = Find(old_h))) {
      Send(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, old->minimized ? 1 : 0),
           reinterpret_cast<LPARAM>(new_h));
    }
  }
  top = Find(new_h);
  s.active = top;
  if (!old_h && top) {
    Send(top, WM_ACTIVATEAPP, TRUE, 0);
  } else if (old_h && !top) {
    KillFocusLeftIn(old_h);
    if (Window* o = Find(old_h)) Send(o, WM_ACTIVATEAPP, FALSE, 0);
  }
  if (!(top = Find(new_h)) || s.active != top) return;
  if (tell_display && !s.from_display && top->surface) s.display->Activate(top->surface);
  // A window already at the top is not moved, and hears of no position change.
  if (!AtTop(top)) {
    SetWindowPos(new_h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  if (!(top = Find(new_h))) return;
  Send(top, WM_NCACTIVATE, TRUE, reinterpret_cast<LPARAM>(old_h));
  if (!(top = Find(new_h))) return;
  // Before WM_ACTIVATE, which moves the focus: a screen reader hears the window, then the focus.
  winsys::win_events::NotifyWinEvent(winsys::win_events::kSystemForeground, new_h);
  if (!(top = Find(new_h))) return;
  // The focus stays in the old window until the new one takes it (DefWindowProcW's WM_ACTIVATE),
  // so that WM_KILLFOCUS names the window that gains it.
  Send(top, WM_ACTIVATE, MAKEWPARAM(how, top->minimized ? 1 : 0), reinterpret_cast<LPARAM>(old_h));
  if (old_h) KillFocusLeftIn(old_h);
}

void ActivateOther(Window* leaving) {
  Activate(Successor(leaving), WA_ACTIVE, true);
}

void ForgetWindow(Window* w) {
  State& s = St();
  if (s.focus == w) s.focus = nullptr;
  if (s.capture == w) s.capture = nullptr;
  if (s.mouse_tracked == w) s.mouse_tracked = nullptr;
  if (s.active == w) s.active = nullptr;
}

}  // namespace winsys::core

using namespace winsys::core;
namespace display = winsys::display;

HWND WINAPI SetFocus(HWND hwnd) {
  State& s = St();
  Window* old = s.focus;
  HWND old_h = old ? old->hwnd : nullptr;
  if (!hwnd) {
    if (old) {
      s.focus = nullptr;
      Send(old, WM_KILLFOCUS, 0, 0);
    }
    return old_h;
  }
  Window* w = Lookup(hwnd);
  if (!w) return nullptr;
  if (w == s.desktop || w->parent == s.message_root || !EnabledTree(w)) return nullptr;
  if (w == old) return old_h;
  Window* top = Root(w);
  if (s.active != top) {
    Activate(top, WA_ACTIVE, true);
    if (!(w = Find(hwnd))) return nullptr;
    // Activation may already have put the focus somewhere (DefWindowProcW's WM_ACTIVATE);
    // what the caller asked for wins.
    old = s.focus;
    if (old == w) return old_h;
  }
  HWND prev = old ? old->hwnd : nullptr;
  s.focus = w;
  if (old) {
    Send(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    if (!(w = Find(hwnd)) || s.focus != w) return old_h;
  }
  Send(w, WM_SETFOCUS, reinterpret_cast<WPARAM>(prev), 0);
  if ((w = Find(hwnd)) && s.focus == w) winsys::win_events::NotifyWinEvent(winsys::win_events::kObjectFocus, hwnd);
  return old_h;
}

HWND WINAPI GetFocus(void) {
  State* s = StIfStarted();
  return s && s->focus ? s->focus->hwnd : nullptr;
}

HWND WINAPI SetActiveWindow(HWND hwnd) {
  State& s = St();
  HWND old = s.active ? s.active->hwnd : nullptr;
  if (!hwnd) {
    Activate(nullptr, WA_INACTIVE, true);
    return old;
  }
  Window* w = Lookup(hwnd);
  if (!w) return nullptr;
  Window* top = Root(w);
  if (top->parent != s.desktop || !Enabled(top)) return nullptr;
  Activate(top, WA_ACTIVE, true);
  return old;
}

HWND WINAPI GetActiveWindow(void) {
  State* s = StIfStarted();
  return s && s->active ? s->active->hwnd : nullptr;
}

HWND WINAPI GetForegroundWindow(void) {
  return GetActiveWindow();
}

BOOL WINAPI SetForegroundWindow(HWND hwnd) {
  Window* w = Lookup(hwnd);
  if (!w) return FALSE;
  return SetActiveWindow(hwnd) != nullptr || St().active == Root(w);
}

HWND WINAPI SetCapture(HWND hwnd) {
  State& s = St();
  Window* w = Lookup(hwnd);
  if (!w) return nullptr;
  Window* old = s.capture;
  HWND old_h = old ? old->hwnd : nullptr;
  if (old == w) return old_h;
  s.capture = w;
  if (old) Send(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  return old_h;
}

BOOL WINAPI ReleaseCapture(void) {
  State& s = St();
  Window* old = s.capture;
  if (!old) return TRUE;
  s.capture = nullptr;
  Send(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND WINAPI GetCapture(void) {
  State* s = StIfStarted();
  return s && s->capture ? s->capture->hwnd : nullptr;
}

BOOL WINAPI EnableWindow(HWND hwnd, BOOL enable) {
  Window* w = Lookup(hwnd);
  if (!w) return FALSE;
  State& s = St();
  BOOL was_disabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
  if (enable && was_disabled) {
    w->style &= ~static_cast<DWORD>(WS_DISABLED);
    InvalidateTree(w);
    Send(w, WM_ENABLE, TRUE, 0);
    winsys::win_events::NotifyWinEvent(winsys::win_events::kObjectStateChange, hwnd);
  } else if (!enable && !was_disabled) {
    w->style |= WS_DISABLED;
    // A disabled window keeps neither the focus nor the capture. A focused child keeps its focus
    // until the activation moves away (a modal box's owner is disabled first, deactivated after).
    if (s.focus == w) SetFocus(nullptr);
    if (s.capture && (s.capture == w || IsDescendant(w, s.capture))) ReleaseCapture();
    if ((w = Find(hwnd))) {
      InvalidateTree(w);
      Send(w, WM_ENABLE, FALSE, 0);
      winsys::win_events::NotifyWinEvent(winsys::win_events::kObjectStateChange, hwnd);
    }
  }
  return was_disabled;
}

BOOL WINAPI IsWindowEnabled(HWND hwnd) {
  Window* w = Lookup(hwnd);
  return w && Enabled(w);
}
