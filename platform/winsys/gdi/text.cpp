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
  SetSourceColor(Cairo(dc), dc.state.text_color);
  cairo_move_to(Cairo(dc), x, y + tm.tmAscent);
  pango_cairo_show_layout_line(Cairo(dc), line);
  cairo_new_path(Cairo(dc));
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
  PangoLayout* layout;  // not owned; null for an empty line, which draws nothing
  int index;
  int width;
  int underline_x;  // the mnemonic's underline, from the line's start; -1 for none
  int underline_width;
};

// What DrawTextW lays out, one paragraph per line of the text; a single line drops the breaks.
std::vector<std::u16string> Paragraphs(std::u16string_view all, bool single) {
  std::vector<std::u16string> paragraphs;
  if (single) {
    std::u16string joined;
    for (char16_t c : all)
      if (c != u'\r' && c != u'\n') joined += c;
    paragraphs.push_back(std::move(joined));
  } else if (!all.empty()) {
    for (auto line : SplitLines(all)) paragraphs.emplace_back(line);
  }
  return paragraphs;
}

void SetTabStops(PangoLayout* layout, const TEXTMETRICW& tm) {
  PangoTabArray* tabs = pango_tab_array_new(1, TRUE);
  pango_tab_array_set_tab(tabs, 0, PANGO_TAB_LEFT, 8 * std::max<LONG>(1, tm.tmAveCharWidth));
  pango_layout_set_tabs(layout, tabs);
  pango_tab_array_free(tabs);
}

// Wrapping at the box's width, or else an ellipsis where the text would overflow it.
void FitToWidth(PangoLayout* layout, UINT format, int box_width) {
  const bool wrap = (format & DT_WORDBREAK) && !(format & DT_SINGLELINE);
  if (wrap && box_width > 0) {
    pango_layout_set_width(layout, box_width * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  } else if ((format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS)) && !(format & DT_CALCRECT) &&
             box_width > 0) {
    pango_layout_set_width(layout, box_width * PANGO_SCALE);
    pango_layout_set_ellipsize(
        layout, (format & DT_PATH_ELLIPSIS) ? PANGO_ELLIPSIZE_MIDDLE : PANGO_ELLIPSIZE_END);
  }
}

// Appends the layout's lines, the mnemonic's underline (a UTF-8 index, -1 for none) on the line
// that holds it.
void AppendLines(PangoLayout* layout, int mnemonic, std::vector<LaidOutLine>& lines) {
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

// The paragraphs' layouts (owned; the caller releases them) and their lines, top to bottom.
struct LaidOutText {
  std::vector<PangoLayout*> layouts;
  std::vector<LaidOutLine> lines;
};

void LayOutParagraph(const DC& dc, const std::u16string& paragraph, UINT format, int box_width,
                     const TEXTMETRICW& tm, LaidOutText& out) {
  Prefixed p;
  if (format & DT_NOPREFIX)
    p.text = paragraph;
  else
    p = StripPrefixes(paragraph);
  if (p.text.empty()) {
    // Nothing to shape: one line of no width, the height that an empty paragraph takes. Buttons
    // and labels without a caption paint this way, and pango's setup would be most of their cost.
    out.lines.push_back(LaidOutLine{nullptr, 0, 0, -1, 0});
    return;
  }
  std::vector<int> offsets;
  std::string utf8 = utf::Utf16ToUtf8(p.text, &offsets);
  PangoLayout* layout = NewLayout(dc.state.font, u"");
  pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
  // UTF-8 index of the character to underline, -1 for none.
  const int mnemonic = p.underline >= 0 && !(format & DT_HIDEPREFIX) ? offsets[p.underline] : -1;
  if (format & DT_EXPANDTABS) SetTabStops(layout, tm);
  FitToWidth(layout, format, box_width);
  out.layouts.push_back(layout);
  AppendLines(layout, mnemonic, out.lines);
}

// DT_VCENTER and DT_BOTTOM place a single line within the box; everything else starts at its top.
int TextTop(const RECT& rc, UINT format, int height) {
  const bool single = format & DT_SINGLELINE;
  int y = rc.top;
  if (single && (format & DT_VCENTER)) y = rc.top + (rc.bottom - rc.top - height) / 2;
  if (single && (format & DT_BOTTOM)) y = rc.bottom - height;
  return y;
}

// DT_CALCRECT: the box grows or shrinks to the widest line and the lines' height.
void FitRectToLines(RECT& rc, const std::vector<LaidOutLine>& lines, int height) {
  int widest = 0;
  for (const LaidOutLine& l : lines) widest = std::max(widest, l.width);
  rc.right = rc.left + widest;
  rc.bottom = rc.top + height;
}

int LineLeft(const RECT& rc, UINT format, int width) {
  if (format & DT_CENTER) return rc.left + (rc.right - rc.left - width) / 2;
  if (format & DT_RIGHT) return rc.right - width;
  return rc.left;
}

// Solid fills write pixels past cairo's clip, so the text's box limits them here (null: no box).
void FillWithin(DC& dc, const RECT* box, int left, int top, int right, int bottom, COLORREF c) {
  if (box) {
    left = std::max<int>(left, box->left);
    top = std::max<int>(top, box->top);
    right = std::min<int>(right, box->right);
    bottom = std::min<int>(bottom, box->bottom);
  }
  FillLogical(dc, left, top, right, bottom, c);
}

void DrawLine(DC& dc, const LaidOutLine& l, int x, int top, const TEXTMETRICW& tm,
              const RECT* box) {
  if (dc.state.bk_mode == OPAQUE)
    FillWithin(dc, box, x, top, x + l.width, top + tm.tmHeight, dc.state.bk_color);
  ShowLine(dc, pango_layout_get_line_readonly(l.layout, l.index), x, top, tm);
  if (l.underline_x >= 0) {
    // One crisp pixel just under the baseline, as GDI underlines.
    int ux = x + l.underline_x, uy = top + tm.tmAscent + 1;
    FillWithin(dc, box, ux, uy, ux + l.underline_width, uy + 1, dc.state.text_color);
  }
}

void DrawLines(DC& dc, const std::vector<LaidOutLine>& lines, const RECT& rc, UINT format, int y,
               const TEXTMETRICW& tm) {
  if (std::none_of(lines.begin(), lines.end(), [](const LaidOutLine& l) { return l.layout; }))
    return;
  cairo_save(Cairo(dc));
  if (!(format & DT_NOCLIP)) {
    cairo_rectangle(Cairo(dc), rc.left, rc.top, std::max<LONG>(0, rc.right - rc.left),
                    std::max<LONG>(0, rc.bottom - rc.top));
    cairo_clip(Cairo(dc));
  }
  int line_top = y;
  for (const LaidOutLine& l : lines) {
    if (l.layout)
      DrawLine(dc, l, LineLeft(rc, format, l.width), line_top, tm,
               (format & DT_NOCLIP) ? nullptr : &rc);
    line_top += tm.tmHeight;
  }
  cairo_restore(Cairo(dc));
}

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
  LaidOutText laid_out;
  for (const std::u16string& paragraph : Paragraphs(all, format & DT_SINGLELINE))
    LayOutParagraph(*dc, paragraph, format, rc->right - rc->left, tm, laid_out);

  const int height = static_cast<int>(laid_out.lines.size()) * tm.tmHeight;
  const int y = TextTop(*rc, format, height);
  if (format & DT_CALCRECT)
    FitRectToLines(*rc, laid_out.lines, height);
  else
    DrawLines(*dc, laid_out.lines, *rc, format, y, tm);
  for (PangoLayout* layout : laid_out.layouts) g_object_unref(layout);
  // Placed lower by DT_VCENTER or DT_BOTTOM, the text ends that much further down.
  return (format & DT_CALCRECT) ? height : (y - rc->top) + height;
}
