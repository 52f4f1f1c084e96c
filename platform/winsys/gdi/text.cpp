// Text output and measurement: TextOutW, DrawTextW, extents and metrics, laid out by pango.
#include <algorithm>
#include <string>
#include <vector>

#include "gdi/dc.h"
#include "utf.h"

namespace winsys::gdi {
namespace {

size_t Length(LPCWSTR text, int count) {
  if (!text) return 0;
  if (count >= 0) return static_cast<size_t>(count);
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

int PixelWidth(PangoLayoutLine* line) {
  PangoRectangle logical;
  pango_layout_line_get_extents(line, nullptr, &logical);
  return PANGO_PIXELS_CEIL(logical.width);
}

int PixelWidth(PangoLayout* layout) {
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  return PANGO_PIXELS_CEIL(logical.width);
}

// Draws one line with its top at `y`: the baseline sits at the font's ascent, as TextOutW's
// default alignment puts it.
void ShowLine(DC& dc, PangoLayoutLine* line, int x, int y, const TEXTMETRICW& tm) {
  SetSourceColor(dc.cr, dc.state.text_color);
  cairo_move_to(dc.cr, x, y + tm.tmAscent);
  pango_cairo_show_layout_line(dc.cr, line);
  cairo_new_path(dc.cr);
}

// A paragraph's text with the '&' prefixes resolved: "&&" is '&', "&x" underlines x.
struct Prefixed {
  std::u16string text;
  int underline = -1;  // UTF-16 index of the mnemonic character
};

Prefixed StripPrefixes(std::u16string_view in) {
  Prefixed out;
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != u'&') {
      out.text += in[i];
      continue;
    }
    if (i + 1 >= in.size()) break;  // a lone '&' at the end shows nothing
    if (in[i + 1] == u'&') {
      out.text += u'&';
    } else {
      out.underline = static_cast<int>(out.text.size());
      out.text += in[i + 1];
      if (utf::IsHighSurrogate(in[i + 1]) && i + 2 < in.size()) out.text += in[++i + 1];
    }
    ++i;
  }
  return out;
}

std::vector<std::u16string_view> SplitLines(std::u16string_view text) {
  std::vector<std::u16string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r' || text[i] == u'\n') {
      lines.push_back(text.substr(start, i - start));
      if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      start = i + 1;
    }
  }
  lines.push_back(text.substr(start));
  return lines;
}

struct LaidOutLine {
  PangoLayout* layout;  // not owned
  int index;
  int width;
  int underline_x;  // the mnemonic's underline, from the line's start; -1 for none
  int underline_width;
};

}  // namespace
}  // namespace winsys::gdi

using namespace winsys::gdi;

BOOL WINAPI GetTextMetricsW(HDC hdc, LPTEXTMETRICW tm) {
  DC* dc = AsDC(hdc);
  if (!dc || !tm) return FALSE;
  *tm = FontMetricsOf(dc->state.font);
  return TRUE;
}

BOOL WINAPI GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, LPSIZE size) {
  DC* dc = AsDC(hdc);
  if (!dc || !size || count < 0 || (count > 0 && !text)) return FALSE;
  const TEXTMETRICW& tm = FontMetricsOf(dc->state.font);
  size->cy = tm.tmHeight;
  if (count == 0) {
    size->cx = 0;
    return TRUE;
  }
  PangoLayout* layout = NewLayout(dc->state.font, std::u16string_view(AsUtf16(text), count));
  size->cx = PixelWidth(layout);
  g_object_unref(layout);
  return TRUE;
}

BOOL WINAPI TextOutW(HDC hdc, int x, int y, LPCWSTR text, int count) {
  DC* dc = AsDC(hdc);
  if (!dc || count < 0 || (count > 0 && !text)) return FALSE;
  if (count == 0) return TRUE;
  const TEXTMETRICW& tm = FontMetricsOf(dc->state.font);
  PangoLayout* layout = NewLayout(dc->state.font, std::u16string_view(AsUtf16(text), count));
  if (dc->state.bk_mode == OPAQUE)
    FillLogical(*dc, x, y, x + PixelWidth(layout), y + tm.tmHeight, dc->state.bk_color);
  ShowLine(*dc, pango_layout_get_line_readonly(layout, 0), x, y, tm);
  g_object_unref(layout);
  return TRUE;
}

int WINAPI DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rc, UINT format) {
  DC* dc = AsDC(hdc);
  if (!dc || !rc) return 0;
  std::u16string_view all(AsUtf16(text ? text : u""), Length(text, count));
  const TEXTMETRICW& tm = FontMetricsOf(dc->state.font);
  const bool single = format & DT_SINGLELINE;
  const bool wrap = (format & DT_WORDBREAK) && !single;
  const int box_width = rc->right - rc->left;

  std::vector<std::u16string> paragraphs;
  if (single) {
    std::u16string joined;
    for (char16_t c : all)
      if (c != u'\r' && c != u'\n') joined += c;
    paragraphs.push_back(std::move(joined));
  } else if (!all.empty()) {
    for (auto line : SplitLines(all)) paragraphs.emplace_back(line);
  }

  std::vector<PangoLayout*> layouts;
  std::vector<LaidOutLine> lines;
  for (const std::u16string& paragraph : paragraphs) {
    Prefixed p;
    if (format & DT_NOPREFIX)
      p.text = paragraph;
    else
      p = StripPrefixes(paragraph);
    std::vector<int> offsets;
    std::string utf8 = utf::Utf16ToUtf8(p.text, &offsets);
    PangoLayout* layout = NewLayout(dc->state.font, u"");
    pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
    // UTF-8 index of the character to underline, -1 for none.
    const int mnemonic = p.underline >= 0 && !(format & DT_HIDEPREFIX) ? offsets[p.underline] : -1;
    if (format & DT_EXPANDTABS) {
      PangoTabArray* tabs = pango_tab_array_new(1, TRUE);
      pango_tab_array_set_tab(tabs, 0, PANGO_TAB_LEFT, 8 * std::max<LONG>(1, tm.tmAveCharWidth));
      pango_layout_set_tabs(layout, tabs);
      pango_tab_array_free(tabs);
    }
    if (wrap && box_width > 0) {
      pango_layout_set_width(layout, box_width * PANGO_SCALE);
      pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    } else if ((format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS)) && !(format & DT_CALCRECT) &&
               box_width > 0) {
      pango_layout_set_width(layout, box_width * PANGO_SCALE);
      pango_layout_set_ellipsize(
          layout, (format & DT_PATH_ELLIPSIS) ? PANGO_ELLIPSIZE_MIDDLE : PANGO_ELLIPSIZE_END);
    }
    layouts.push_back(layout);
    for (int i = 0, n = pango_layout_get_line_count(layout); i < n; ++i) {
      LaidOutLine line{layout, i, PixelWidth(pango_layout_get_line_readonly(layout, i)), -1, 0};
      if (mnemonic >= 0) {
        int line_of_start = 0, x_start = 0, line_of_end = 0, x_end = 0;
        pango_layout_index_to_line_x(layout, mnemonic, FALSE, &line_of_start, &x_start);
        pango_layout_index_to_line_x(layout, mnemonic, TRUE, &line_of_end, &x_end);
        if (line_of_start == i) {
          line.underline_x = PANGO_PIXELS(x_start);
          line.underline_width = std::max(1, PANGO_PIXELS(x_end) - line.underline_x);
        }
      }
      lines.push_back(line);
    }
  }

  const int height = static_cast<int>(lines.size()) * tm.tmHeight;
  int y = rc->top;
  if (single && (format & DT_VCENTER)) y = rc->top + (rc->bottom - rc->top - height) / 2;
  if (single && (format & DT_BOTTOM)) y = rc->bottom - height;

  if (format & DT_CALCRECT) {
    int widest = 0;
    for (const LaidOutLine& l : lines) widest = std::max(widest, l.width);
    rc->right = rc->left + widest;
    rc->bottom = rc->top + height;
  } else {
    cairo_save(dc->cr);
    if (!(format & DT_NOCLIP)) {
      cairo_rectangle(dc->cr, rc->left, rc->top, std::max(0, box_width),
                      std::max<LONG>(0, rc->bottom - rc->top));
      cairo_clip(dc->cr);
    }
    int line_top = y;
    for (const LaidOutLine& l : lines) {
      int x = rc->left;
      if (format & DT_CENTER)
        x = rc->left + (box_width - l.width) / 2;
      else if (format & DT_RIGHT)
        x = rc->right - l.width;
      if (dc->state.bk_mode == OPAQUE)
        FillLogical(*dc, x, line_top, x + l.width, line_top + tm.tmHeight, dc->state.bk_color);
      ShowLine(*dc, pango_layout_get_line_readonly(l.layout, l.index), x, line_top, tm);
      if (l.underline_x >= 0) {
        // One crisp pixel just under the baseline, as GDI underlines.
        int ux = x + l.underline_x, uy = line_top + tm.tmAscent + 1;
        FillLogical(*dc, ux, uy, ux + l.underline_width, uy + 1, dc->state.text_color);
      }
      line_top += tm.tmHeight;
    }
    cairo_restore(dc->cr);
  }
  for (PangoLayout* layout : layouts) g_object_unref(layout);
  // Placed lower by DT_VCENTER or DT_BOTTOM, the text ends that much further down.
  return (format & DT_CALCRECT) ? height : (y - rc->top) + height;
}
