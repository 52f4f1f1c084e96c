// Device contexts over cairo surfaces, and the brushes and system colours they fill with.
// (First cut: solid fills only. Text, fonts, pens and edges come with the drawing layer.)
#include "gdi/surface_dc.h"

#include <array>
#include <mutex>
#include <unordered_set>

namespace winsys::gdi {
namespace {

struct Brush {
  COLORREF color = 0;
  bool null = false;
  bool stock = false;
};

struct DC {
  cairo_t* cr = nullptr;
  HBRUSH brush = nullptr;
};

std::unordered_set<const void*>& LiveDCs() {
  static std::unordered_set<const void*> dcs;
  return dcs;
}

void SetSourceColor(cairo_t* cr, COLORREF c) {
  cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

DC* AsDC(HDC hdc) {
  return LiveDCs().count(hdc) ? reinterpret_cast<DC*>(hdc) : nullptr;
}

}  // namespace

HDC CreateSurfaceDC(cairo_surface_t* surface, int origin_x, int origin_y,
                    const cairo_region_t* clip) {
  auto* dc = new DC;
  dc->cr = cairo_create(surface);
  if (clip) {
    for (int i = 0, n = cairo_region_num_rectangles(clip); i < n; ++i) {
      cairo_rectangle_int_t r;
      cairo_region_get_rectangle(clip, i, &r);
      cairo_rectangle(dc->cr, r.x, r.y, r.width, r.height);
    }
    cairo_clip(dc->cr);
  }
  cairo_translate(dc->cr, origin_x, origin_y);
  HDC hdc = reinterpret_cast<HDC>(dc);
  LiveDCs().insert(hdc);
  return hdc;
}

void DestroySurfaceDC(HDC hdc) {
  DC* dc = AsDC(hdc);
  if (!dc) return;
  LiveDCs().erase(hdc);
  cairo_destroy(dc->cr);
  delete dc;
}

bool IsDC(HDC hdc) { return AsDC(hdc) != nullptr; }

}  // namespace winsys::gdi

using winsys::gdi::Brush;

namespace {

constexpr int kSysColorCount = 31;

COLORREF DefaultSysColor(int index) {
  switch (index) {
    case COLOR_SCROLLBAR: return RGB(200, 200, 200);
    case COLOR_BACKGROUND: return RGB(0, 0, 0);
    case COLOR_ACTIVECAPTION: return RGB(153, 180, 209);
    case COLOR_INACTIVECAPTION: return RGB(191, 205, 219);
    case COLOR_MENU: return RGB(240, 240, 240);
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWFRAME: return RGB(100, 100, 100);
    case COLOR_MENUTEXT: return RGB(0, 0, 0);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_CAPTIONTEXT: return RGB(0, 0, 0);
    case COLOR_ACTIVEBORDER: return RGB(180, 180, 180);
    case COLOR_INACTIVEBORDER: return RGB(244, 247, 252);
    case COLOR_APPWORKSPACE: return RGB(171, 171, 171);
    case COLOR_HIGHLIGHT: return RGB(0, 120, 215);
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    case COLOR_BTNFACE: return RGB(240, 240, 240);
    case COLOR_BTNSHADOW: return RGB(160, 160, 160);
    case COLOR_GRAYTEXT: return RGB(109, 109, 109);
    case COLOR_BTNTEXT: return RGB(0, 0, 0);
    case COLOR_INACTIVECAPTIONTEXT: return RGB(0, 0, 0);
    case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    case COLOR_3DDKSHADOW: return RGB(105, 105, 105);
    case COLOR_3DLIGHT: return RGB(227, 227, 227);
    case COLOR_INFOTEXT: return RGB(0, 0, 0);
    case COLOR_INFOBK: return RGB(255, 255, 225);
    case COLOR_HOTLIGHT: return RGB(0, 102, 204);
    case COLOR_GRADIENTACTIVECAPTION: return RGB(185, 209, 234);
    case COLOR_GRADIENTINACTIVECAPTION: return RGB(215, 228, 242);
    case COLOR_MENUHILIGHT: return RGB(51, 153, 255);
    case COLOR_MENUBAR: return RGB(240, 240, 240);
    default: return 0;
  }
}

}  // namespace

DWORD WINAPI GetSysColor(int index) { return DefaultSysColor(index); }

HBRUSH WINAPI GetSysColorBrush(int index) {
  if (index < 0 || index >= kSysColorCount) return nullptr;
  static std::array<Brush, kSysColorCount> brushes = [] {
    std::array<Brush, kSysColorCount> b{};
    for (int i = 0; i < kSysColorCount; ++i) b[i] = Brush{DefaultSysColor(i), false, true};
    return b;
  }();
  return reinterpret_cast<HBRUSH>(&brushes[index]);
}

HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
  return reinterpret_cast<HBRUSH>(new Brush{color, false, false});
}

int WINAPI FillRect(HDC hdc, const RECT* rc, HBRUSH brush) {
  auto* dc = reinterpret_cast<winsys::gdi::DC*>(hdc);
  if (!winsys::gdi::IsDC(hdc) || !rc || !brush) return 0;
  // The COLOR_* + 1 idiom: a small number stands for a system colour.
  uintptr_t v = reinterpret_cast<uintptr_t>(brush);
  const Brush* b = v > 0 && v <= kSysColorCount
                       ? reinterpret_cast<const Brush*>(GetSysColorBrush(static_cast<int>(v - 1)))
                       : reinterpret_cast<const Brush*>(brush);
  if (b->null) return 1;
  winsys::gdi::SetSourceColor(dc->cr, b->color);
  cairo_rectangle(dc->cr, rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top);
  cairo_fill(dc->cr);
  return 1;
}
