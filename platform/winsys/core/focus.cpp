// Keyboard focus, activation, mouse capture and enabling.
#include <algorithm>

#include "core/window.h"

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

}  // namespace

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
    if (s.focus && (old = Find(old_h)) && (s.focus == old || IsDescendant(old, s.focus))) {
      Window* f = s.focus;
      s.focus = nullptr;
      Send(f, WM_KILLFOCUS, reinterpret_cast<WPARAM>(new_h), 0);
    }
  }
  top = Find(new_h);
  s.active = top;
  if (!old_h && top) {
    Send(top, WM_ACTIVATEAPP, TRUE, 0);
  } else if (old_h && !top) {
    if (Window* o = Find(old_h)) Send(o, WM_ACTIVATEAPP, FALSE, 0);
  }
  if (!(top = Find(new_h)) || s.active != top) return;
  if (tell_display && !s.from_display && top->surface) s.display->Activate(top->surface);
  SetWindowPos(new_h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  if (!(top = Find(new_h))) return;
  Send(top, WM_NCACTIVATE, TRUE, reinterpret_cast<LPARAM>(old_h));
  if (!(top = Find(new_h))) return;
  Send(top, WM_ACTIVATE, MAKEWPARAM(how, top->minimized ? 1 : 0), reinterpret_cast<LPARAM>(old_h));
}

void ActivateOther(Window* leaving) {
  Activate(Successor(leaving), WA_ACTIVE, true);
}

void ForgetWindow(Window* w) {
  State& s = St();
  if (s.focus == w) s.focus = nullptr;
  if (s.capture == w) s.capture = nullptr;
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
  } else if (!enable && !was_disabled) {
    w->style |= WS_DISABLED;
    // A disabled window keeps neither the focus nor the capture.
    if (s.focus && (s.focus == w || IsDescendant(w, s.focus))) SetFocus(nullptr);
    if (s.capture && (s.capture == w || IsDescendant(w, s.capture))) ReleaseCapture();
    if ((w = Find(hwnd))) {
      InvalidateTree(w);
      Send(w, WM_ENABLE, FALSE, 0);
    }
  }
  return was_disabled;
}

BOOL WINAPI IsWindowEnabled(HWND hwnd) {
  Window* w = Lookup(hwnd);
  return w && Enabled(w);
}
