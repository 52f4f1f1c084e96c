// Start-up, handle lookup and the tree and geometry helpers everything else builds on.
#include <errno.h>

#include <cstdio>
#include <cstdlib>

#include "bootstrap.h"
#include "core/display_access.h"
#include "core/window.h"
#include "gdi/icons.h"
#include "gdi/objects.h"
#include "look/look.h"

namespace winsys::core {
namespace {

State* g_state = nullptr;
bool g_starting = false;

LRESULT CALLBACK RootProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

Window* MakeRoot(State& s, uint32_t handle, const RECT& rect, DWORD style) {
  auto w = std::make_unique<Window>();
  w->hwnd = static_cast<HWND>(ULongToHandle(handle));
  w->proc = RootProc;
  w->style = style;
  w->rect = rect;
  Window* raw = w.get();
  s.windows[handle] = std::move(w);
  s.live_handles.insert(handle);
  return raw;
}

}  // namespace

State& St() {
  if (g_state) return *g_state;
  if (g_starting) {
    std::fprintf(stderr, "%s: the window system was used while it was starting\n",
                 program_invocation_short_name);
    std::abort();
  }
  g_starting = true;
  auto* s = new State;
  s->display = bootstrap::OpenDisplay();
  if (!s->display) {
    std::fprintf(stderr, "%s: no display is available\n", program_invocation_short_name);
    std::exit(1);
  }
  // Text is drawn as the desktop asks, where it says how.
  gdi::ApplyFontRenderingHints(s->display->FontHints());
  s->sink = MakeDisplaySink();
  s->display->SetEventSink(s->sink.get());
  display::Rect screen = s->display->PrimaryScreen();
  s->desktop = MakeRoot(*s, 0x00010010, RECT{screen.left, screen.top, screen.right, screen.bottom},
                        WS_VISIBLE | WS_CLIPCHILDREN);
  s->message_root = MakeRoot(*s, 0x00010012, RECT{0, 0, 0, 0}, 0);
  g_state = s;
  ReadStartupInfo();
  bootstrap::RegisterSystemClasses();
  // The system's classes are global and belong to no module.
  for (auto& c : s->classes) {
    c->system = true;
    c->wc.hInstance = nullptr;
  }
  g_starting = false;
  bootstrap::StartAccessibility(*s->display);
  return *s;
}

State* StIfStarted() {
  return g_state;
}

Window* Find(HWND hwnd) {
  if (!hwnd) return nullptr;
  State& s = St();
  auto it = s.windows.find(HandleToULong(hwnd));
  if (it == s.windows.end() || !it->second->alive) return nullptr;
  // A handle is a 32-bit number: the upper half of a pointer-sized HWND must be clear.
  if (reinterpret_cast<uintptr_t>(hwnd) != HandleToULong(hwnd)) return nullptr;
  return it->second.get();
}

Window* Lookup(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

Window* LookupChangeable(HWND hwnd) {
  Window* w = Lookup(hwnd);
  if (!w) return nullptr;
  State& s = St();
  if (w == s.desktop || w == s.message_root) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return w;
}

LRESULT Send(Window* w, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (!w || !w->alive || !w->proc) return 0;
  State& s = St();
  ++s.call_depth;
  LRESULT r = w->proc(w->hwnd, msg, wparam, lparam);
  --s.call_depth;
  return r;
}

bool IsTopLevel(const Window* w) {
  State& s = St();
  return w->parent == s.desktop || w->parent == s.message_root;
}

Window* Root(Window* w) {
  while (w && w->parent && !IsTopLevel(w)) w = w->parent;
  return w;
}

bool IsDescendant(const Window* ancestor, const Window* w) {
  for (const Window* p = w ? w->parent : nullptr; p; p = p->parent) {
    if (p == ancestor) return true;
  }
  return false;
}

bool Visible(const Window* w) {
  State& s = St();
  for (; w && w != s.desktop; w = w->parent) {
    if (!(w->style & WS_VISIBLE) || w == s.message_root) return false;
  }
  return w != nullptr;
}

bool EnabledTree(const Window* w) {
  State& s = St();
  for (; w && w != s.desktop && w != s.message_root; w = w->parent) {
    if (!Enabled(w)) return false;
  }
  return true;
}

RECT ClientRectLocal(const Window* w) {
  // A minimised window is all caption: it has no client area.
  if (w->minimized) return RECT{0, 0, 0, 0};
  LONG cx = (w->rect.right - w->rect.left) - w->insets.left - w->insets.right;
  LONG cy = (w->rect.bottom - w->rect.top) - w->insets.top - w->insets.bottom;
  return RECT{0, 0, cx > 0 ? cx : 0, cy > 0 ? cy : 0};
}

POINT ClientOriginScreen(const Window* w) {
  State& s = St();
  POINT p{0, 0};
  for (; w && w != s.desktop && w != s.message_root; w = w->parent) {
    p.x += w->rect.left + w->insets.left;
    p.y += w->rect.top + w->insets.top;
  }
  return p;
}

RECT WindowRectScreen(const Window* w) {
  State& s = St();
  POINT o{0, 0};
  if (w->parent && w->parent != s.desktop && w->parent != s.message_root) {
    o = ClientOriginScreen(w->parent);
  }
  return RECT{w->rect.left + o.x, w->rect.top + o.y, w->rect.right + o.x, w->rect.bottom + o.y};
}

POINT ClientOriginInRoot(const Window* w) {
  POINT p{0, 0};
  for (; w && !IsTopLevel(w); w = w->parent) {
    p.x += w->rect.left + w->insets.left;
    p.y += w->rect.top + w->insets.top;
  }
  return p;
}

display::FrameStyle FrameStyleOf(DWORD style, DWORD ex_style, bool owned) {
  display::FrameStyle f;
  f.caption = (style & WS_CAPTION) == WS_CAPTION;
  f.sizeable = (style & WS_THICKFRAME) != 0;
  f.border = (style & (WS_BORDER | WS_DLGFRAME | WS_THICKFRAME)) != 0 ||
             (ex_style & WS_EX_DLGMODALFRAME) != 0;
  f.close_box = f.caption && (style & WS_SYSMENU) != 0;
  f.minimize_box = f.close_box && (style & WS_MINIMIZEBOX) != 0;
  f.maximize_box = f.close_box && (style & WS_MAXIMIZEBOX) != 0;
  f.dialog = (owned && (style & WS_POPUP)) || (ex_style & WS_EX_DLGMODALFRAME);
  f.modal = (ex_style & WS_EX_DLGMODALFRAME) != 0;
  f.taskbar = (!owned && !(ex_style & WS_EX_TOOLWINDOW)) || (ex_style & WS_EX_APPWINDOW);
  return f;
}

const display::Image* WindowIconImage(HICON icon) {
  const display::Image* own = gdi::IconImage(icon);
  if (!own) return nullptr;
  return gdi::IconImageFor(icon, own->width * St().display->DeviceScale());
}

display::FrameStyle FrameStyleFor(const Window* w) {
  display::FrameStyle f = FrameStyleOf(w->style, w->ex_style, w->owner != nullptr);
  f.close_enabled = CloseEnabled(w);
  return f;
}

RECT ComputeInsets(DWORD style, DWORD ex_style, bool top_level, bool owned) {
  if (top_level) {
    display::FrameExtents e = St().display->Extents(FrameStyleOf(style, ex_style, owned));
    return RECT{e.left, e.top, e.right, e.bottom};
  }
  // A child's edges are drawn by the child itself (DefWindowProcW's WM_NCPAINT or the control);
  // the core only reserves the space.
  LONG b = 0;
  if (style & WS_THICKFRAME) {
    b += look::kSizingFrame;
  } else if (style & WS_DLGFRAME) {
    b += look::kDialogFrame;
  } else if (style & WS_BORDER) {
    b += look::kBorder;
  }
  if (ex_style & WS_EX_CLIENTEDGE) b += look::kClientEdge;
  if (ex_style & WS_EX_STATICEDGE) b += look::kStaticEdge;
  LONG top = b;
  if ((style & WS_CAPTION) == WS_CAPTION) top += GetSystemMetrics(SM_CYCAPTION);
  return RECT{b, top, b, b};
}

void NotifyParents(Window* child, UINT event, const POINT* screen_pt) {
  State& s = St();
  const bool life = event == WM_CREATE || event == WM_DESTROY;
  // A child's creation and destruction are news to its parent only (so the real one behaves);
  // a click travels on up to the top level.
  std::vector<HWND> chain;
  for (Window* c = child; c->parent && c->parent != s.desktop && (c->style & WS_CHILD) &&
                          !(c->ex_style & WS_EX_NOPARENTNOTIFY);
       c = c->parent) {
    chain.push_back(c->parent->hwnd);
    if (life) break;
  }
  const WPARAM wparam = MAKEWPARAM(event, life ? LOWORD(child->id) : 0);
  const LPARAM handle = reinterpret_cast<LPARAM>(child->hwnd);
  for (HWND h : chain) {
    Window* p = Find(h);
    if (!p) continue;
    LPARAM lparam = handle;
    if (!life && screen_pt) {
      POINT o = ClientOriginScreen(p);
      lparam = MAKELPARAM(screen_pt->x - o.x, screen_pt->y - o.y);
    }
    Send(p, WM_PARENTNOTIFY, wparam, lparam);
  }
}

display::Display& CurrentDisplay() {
  return *St().display;
}

HWND WindowFromSurface(display::SurfaceId surface) {
  if (!surface) return nullptr;
  for (auto& [handle, w] : St().windows) {
    if (w->alive && w->surface == surface) return w->hwnd;
  }
  return nullptr;
}

display::SurfaceId SurfaceOfWindow(HWND hwnd) {
  Window* w = Find(hwnd);
  return w ? w->surface : 0;
}

}  // namespace winsys::core
