// Brushes, pens, fonts, stock objects and the system colours.
#include "gdi/objects.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "gdi/colorref.h"
#include "gdi/dc.h"
#include "gdi/testing.h"
#include "utf.h"

namespace winsys::gdi {
namespace {

// Keeps the registry of drawing objects behind GDI handles and opens the fonts they name. A handle
// is an object's address, or a small number for a system colour's brush; AsObject looks it up
// among the live objects and the typed lookups then check its kind. A font object holds just its
// LOGFONTW until FaceOf opens it through OpenFace, which resolves the name to a family, measures
// it and caches the face. Measuring and layout share one pango context, so changing its rendering
// hints also drops layouts made earlier. Deletion passes the stock and selection checks in
// DeleteObject before DestroyObject frees anything.
constexpr int kSysColorCount = 31;

// An index without a case gives 0, which as a COLORREF is black; GetSysColor passes that on
// without setting an error.
COLORREF DefaultSysColor(int index) {
  switch (index) {
    case COLOR_SCROLLBAR:
      return ColorRef(look::kScrollbar);
    case COLOR_BACKGROUND:
      return ColorRef(look::kBackground);
    case COLOR_ACTIVECAPTION:
      return ColorRef(look::kActiveCaption);
    case COLOR_INACTIVECAPTION:
      return ColorRef(look::kInactiveCaption);
    case COLOR_MENU:
      return ColorRef(look::kMenu);
    case COLOR_WINDOW:
      return ColorRef(look::kWindow);
    case COLOR_WINDOWFRAME:
      return ColorRef(look::kWindowFrame);
    case COLOR_MENUTEXT:
      return ColorRef(look::kMenuText);
    case COLOR_WINDOWTEXT:
      return ColorRef(look::kWindowText);
    case COLOR_CAPTIONTEXT:
      return ColorRef(look::kCaptionText);
    case COLOR_ACTIVEBORDER:
      return ColorRef(look::kActiveBorder);
    case COLOR_INACTIVEBORDER:
      return ColorRef(look::kInactiveBorder);
    case COLOR_APPWORKSPACE:
      return ColorRef(look::kAppWorkspace);
    case COLOR_HIGHLIGHT:
      return ColorRef(look::kHighlight);
    case COLOR_HIGHLIGHTTEXT:
      return ColorRef(look::kHighlightText);
    case COLOR_BTNFACE:
      return ColorRef(look::kFace);
    case COLOR_BTNSHADOW:
      return ColorRef(look::kShadow3d);
    case COLOR_GRAYTEXT:
      return ColorRef(look::kGrayText);
    case COLOR_BTNTEXT:
      return ColorRef(look::kButtonText);
    case COLOR_INACTIVECAPTIONTEXT:
      return ColorRef(look::kInactiveCaptionText);
    case COLOR_BTNHIGHLIGHT:
      return ColorRef(look::kHilight3d);
    case COLOR_3DDKSHADOW:
      return ColorRef(look::kDarkShadow3d);
    case COLOR_3DLIGHT:
      return ColorRef(look::kLight3d);
    case COLOR_INFOTEXT:
      return ColorRef(look::kInfoText);
    case COLOR_INFOBK:
      return ColorRef(look::kInfoBackground);
    case COLOR_HOTLIGHT:
      return ColorRef(look::kHotLight);
    case COLOR_GRADIENTACTIVECAPTION:
      return ColorRef(look::kGradientActiveCaption);
    case COLOR_GRADIENTINACTIVECAPTION:
      return ColorRef(look::kGradientInactiveCaption);
    case COLOR_MENUHILIGHT:
      return ColorRef(look::kMenuHilight);
    case COLOR_MENUBAR:
      return ColorRef(look::kMenuBar);
    default:
      return 0;
  }
}

// Addresses of the objects that handles may refer to, stock ones included. The set owns nothing:
// whoever removes an entry must also free the object, as DestroyObject does.
std::unordered_set<const Object*>& LiveObjects() {
  static std::unordered_set<const Object*> objects;
  return objects;
}

// Enters a new object in the registry and makes its handle. The cast goes through Object* because
// AsObject converts the handle's void pointer straight back to Object*, so both directions must
// use the same type.
template <typename T>
HGDIOBJ Register(T* object) {
  LiveObjects().insert(object);
  return static_cast<HGDIOBJ>(static_cast<Object*>(object));
}

// One stock brush for each system colour index, built on first use. The brushes' addresses serve
// as handles, so the vector must not grow or be reordered afterwards.
std::vector<Brush>& SysColorBrushes() {
  static std::vector<Brush> brushes = [] {
    std::vector<Brush> b;
    // Reserving first keeps the elements from moving while the vector fills. Returning it keeps
    // the same buffer, so the addresses registered below remain good.
    b.reserve(kSysColorCount);
    for (int i = 0; i < kSysColorCount; ++i) b.emplace_back(DefaultSysColor(i), false, true);
    for (auto& brush : b) LiveObjects().insert(&brush);
    return b;
  }();
  return brushes;
}

// ---- fonts -------------------------------------------------------------------------------

// Faces that Windows programs ask for by name, and what stands in for them here.
struct Alias {
  // Matched by SameFace, without regard to ASCII case.
  const char16_t* face;
  const char* family;
};
// ResolveFamily scans this from the top and stops at the first match, before it looks for an
// installed font of the requested name. Arial therefore becomes Liberation Sans even where a font
// called Arial is installed.
constexpr Alias kAliases[] = {
    {u"", "Liberation Sans"},
    {u"System", "Liberation Sans"},
    {u"MS Shell Dlg", "Liberation Sans"},
    {u"MS Shell Dlg 2", "Liberation Sans"},
    {u"MS Sans Serif", "Liberation Sans"},
    {u"Microsoft Sans Serif", "Liberation Sans"},
    {u"Tahoma", "Liberation Sans"},
    {u"Segoe UI", "Liberation Sans"},
    {u"Arial", "Liberation Sans"},
    {u"Verdana", "DejaVu Sans"},
    {u"Times New Roman", "Liberation Serif"},
    {u"Courier New", "Liberation Mono"},
    {u"Courier", "Liberation Mono"},
    {u"Fixedsys", "Liberation Mono"},
    {u"Consolas", "Liberation Mono"},
    {u"MS Gothic", "IPAGothic"},
    {u"MS UI Gothic", "IPAGothic"},
    {u"MS PGothic", "IPAPGothic"},
    {u"Meiryo", "IPAPGothic"},
    {u"Meiryo UI", "IPAPGothic"},
    {u"Yu Gothic", "IPAPGothic"},
    {u"ＭＳ ゴシック", "IPAGothic"},
    {u"ＭＳ Ｐゴシック", "IPAPGothic"},
};
// The last resort of ResolveFamily, returned without checking that it is installed; if it is
// missing, fontconfig's own substitution decides what is drawn.
constexpr const char* kFallbackFamily = "Liberation Sans";
// Where pango looks for glyphs that the chosen family lacks (Japanese above all).
constexpr const char* kCjkFamily = "IPAPGothic";

// Folds ASCII letters alone, so 'A' (65) becomes 'a' (97), while full-width letters and kana pass
// through unchanged.
char16_t Lower(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}

bool SameFace(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// Asks fontconfig to list fonts of this family rather than to find the best match, since matching
// would return a substitute for a missing family. Answers are remembered, including negative ones,
// so a font installed while the process runs is not noticed for a name already asked about.
bool FamilyInstalled(const std::string& family) {
  static std::map<std::string, bool> known;
  auto it = known.find(family);
  if (it != known.end()) return it->second;
  bool found = false;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
  // A null set counts as not installed. The pattern and object set are freed below in either case.
  if (FcFontSet* set = FcFontList(nullptr, pattern, os)) {
    found = set->nfont > 0;
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(os);
  FcPatternDestroy(pattern);
  known[family] = found;
  return found;
}

// The name need not be terminated: the scan stops at LF_FACESIZE, so a name filling the whole
// array is taken whole without reading past it.
std::u16string FaceName16(const LOGFONTW& lf) {
  size_t n = 0;
  while (n < LF_FACESIZE && lf.lfFaceName[n]) ++n;
  return std::u16string(AsUtf16(lf.lfFaceName), n);
}

// The cell: ascent and descent from the face's own metrics, rounded up to whole pixels.
void MeasureCell(FontFace& face) {
  PangoFontMetrics* m =
      pango_context_get_metrics(SharedPangoContext(), face.desc, pango_language_from_string("en"));
  double ascent = pango_font_metrics_get_ascent(m) / double(PANGO_SCALE);
  double descent = pango_font_metrics_get_descent(m) / double(PANGO_SCALE);
  pango_font_metrics_unref(m);
  TEXTMETRICW& tm = face.metrics;
  // The 0.01 absorbs rounding noise in the metrics: 12.005 gives 12 rather than 13, while 12.3
  // still gives 13.
  tm.tmAscent = static_cast<LONG>(std::ceil(ascent - 0.01));
  tm.tmDescent = static_cast<LONG>(std::ceil(descent - 0.01));
  tm.tmHeight = tm.tmAscent + tm.tmDescent;
}

// Completes the metrics from the final em size and the cell height set by MeasureCell, so both
// must be settled before this call.
void MeasureInto(FontFace& face) {
  TEXTMETRICW& tm = face.metrics;
  // The part of the cell beyond the em: a 16-pixel cell with an em of 13 leaves 3. It is held at 0
  // for a face whose cell is smaller than its em.
  tm.tmInternalLeading = std::max<LONG>(0, tm.tmHeight - face.em);
  tm.tmExternalLeading = 0;

  // One layout gives all the widths: each paragraph is shaped on its own, so a letter's
  // advance is what it has alone (no kerning with its neighbours on other lines).
  PangoLayout* layout = pango_layout_new(SharedPangoContext());
  pango_layout_set_font_description(layout, face.desc);
  // The newlines split this into three lines, which the code below reads by index: 0 for the
  // alphabet, 1 for W and 2 for M. Single-paragraph mode must stay off here.
  pango_layout_set_text(layout, "abcdefghijklmnopqrstuvwxyz\nW\nM", -1);
  auto width_of_line = [&](int line) {
    PangoRectangle logical;
    pango_layout_line_get_extents(pango_layout_get_line_readonly(layout, line), nullptr, &logical);
    return logical.width / double(PANGO_SCALE);
  };
  // The average is weighted towards lowercase letters as the classic OS/2 table defines it;
  // this is the width that dialog layouts are computed from.
  double lower = width_of_line(0);
  tm.tmAveCharWidth = static_cast<LONG>(std::lround(lower / 26.0));
  tm.tmMaxCharWidth = static_cast<LONG>(std::ceil(std::max(width_of_line(1), width_of_line(2))));
  g_object_unref(layout);
  tm.tmWeight = pango_font_description_get_weight(face.desc);
  tm.tmOverhang = 0;
  tm.tmDigitizedAspectX = 96;
  tm.tmDigitizedAspectY = 96;
  tm.tmFirstChar = 0x20;
  tm.tmLastChar = 0xFFFC;
  tm.tmDefaultChar = 0x1F;
  tm.tmBreakChar = 0x20;
  tm.tmItalic = pango_font_description_get_style(face.desc) != PANGO_STYLE_NORMAL;
  tm.tmUnderlined = face.underline;
  tm.tmStruckOut = face.strike_out;
  tm.tmPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
  tm.tmCharSet = DEFAULT_CHARSET;
}

// Open faces by the key built in OpenFace. Entries are not removed, and each face has its own
// allocation, so the pointers kept in Font::opened survive later insertions.
std::map<std::string, std::unique_ptr<FontFace>>& FaceCache() {
  static std::map<std::string, std::unique_ptr<FontFace>> cache;
  return cache;
}

// The test hook's failing call, counted from FontCreationCalls.
long g_font_calls = 0;
// The absolute call number that is to fail. At 0 nothing fails, because the counter is incremented
// before the comparison and so starts at 1.
long g_fail_font_call = 0;
DWORD g_fail_font_error = 0;

// Returns the cached face for a LOGFONTW, or opens and measures a new one. The other fields, such
// as width, escapement and charset, affect neither the key nor the face; a change that makes one
// matter must add it to the key too.
const FontFace* OpenFace(const LOGFONTW& lf) {
  std::string family = ResolveFamily(FaceName16(lf));
  // FW_DONTCARE is 0, so it is replaced before the clamp, which would otherwise turn it into 100,
  // a very thin weight.
  int weight = lf.lfWeight == FW_DONTCARE ? FW_NORMAL : std::clamp<int>(lf.lfWeight, 100, 1000);
  // The key uses the resolved family, so aliases share faces: Tahoma and Segoe UI at height -11
  // and normal weight both give "Liberation Sans|-11|400|000". The flags are reduced to 0 or 1 so
  // that different nonzero values do not split the cache.
  std::string key = family + "|" + std::to_string(lf.lfHeight) + "|" + std::to_string(weight) +
                    "|" + std::to_string(lf.lfItalic != 0) + std::to_string(lf.lfUnderline != 0) +
                    std::to_string(lf.lfStrikeOut != 0);
  auto& cache = FaceCache();
  auto it = cache.find(key);
  if (it != cache.end()) return it->second.get();

  auto face = std::make_unique<FontFace>();
  face->underline = lf.lfUnderline != 0;
  face->strike_out = lf.lfStrikeOut != 0;
  face->desc = pango_font_description_new();
  // Pango tries the families in order, so the second one serves characters that the first lacks.
  std::string families = family + "," + kCjkFamily;
  pango_font_description_set_family(face->desc, families.c_str());
  pango_font_description_set_weight(face->desc, static_cast<PangoWeight>(weight));
  pango_font_description_set_style(face->desc,
                                   lf.lfItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  // Negative heights are the em size; positive ones the cell (ascent + descent), which we
  // reach by scaling the em by the face's cell-to-em ratio. 0 asks for a default size.
  int em = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight == 0 ? 12 : lf.lfHeight;
  face->em = em;
  pango_font_description_set_absolute_size(face->desc, em * PANGO_SCALE);
  MeasureCell(*face);
  // For height 16, the face is first measured at em 16. If that cell is 19 pixels, the ratio is
  // 1.1875 and the em becomes 16 / 1.1875, rounded to 13. The second measurement then records the
  // cell that size really has, which rounding may leave slightly off the request.
  if (lf.lfHeight > 0 && face->metrics.tmHeight != lf.lfHeight) {
    double ratio = double(face->metrics.tmAscent + face->metrics.tmDescent) / em;
    face->em = std::max(1, static_cast<int>(std::lround(lf.lfHeight / ratio)));
    pango_font_description_set_absolute_size(face->desc, face->em * PANGO_SCALE);
    MeasureCell(*face);
  }
  MeasureInto(*face);
  // Stored after measuring, so a cache hit returns complete metrics.
  return (cache[key] = std::move(face)).get();
}

// Allocates and registers the handle's object without opening a face, so it succeeds whatever the
// name; substitution happens at first use.
HFONT MakeFont(const LOGFONTW& lf, bool stock) {
  return static_cast<HFONT>(Register(new Font(lf, stock)));
}

LOGFONTW MakeLogFont(int height, int weight, const char16_t* face) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfCharSet = DEFAULT_CHARSET;
  // Copies at most LF_FACESIZE - 1 characters; the zeroed structure supplies the terminator.
  for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
  return lf;
}

// The stock objects' colours are fixed by the API, not part of the system look.
HGDIOBJ Stock(int index) {
  static Brush white(RGB(255, 255, 255), false, true);
  static Brush ltgray(RGB(192, 192, 192), false, true);
  static Brush gray(RGB(128, 128, 128), false, true);
  static Brush dkgray(RGB(64, 64, 64), false, true);
  static Brush black(RGB(0, 0, 0), false, true);
  static Brush null_brush(0, true, true);
  static Brush dc_brush(RGB(255, 255, 255), false, true, true);
  static Pen white_pen(PS_SOLID, 1, RGB(255, 255, 255), true);
  static Pen black_pen(PS_SOLID, 1, RGB(0, 0, 0), true);
  static Pen null_pen(PS_NULL, 1, 0, true);
  static Pen dc_pen(PS_SOLID, 1, RGB(0, 0, 0), true);
  // Initialising a static runs the loop once. These objects are not made through Register, so
  // without this step AsObject would reject their handles.
  static bool registered = [] {
    for (Object* o :
         std::initializer_list<Object*>{&white, &ltgray, &gray, &dkgray, &black, &null_brush,
                                        &dc_brush, &white_pen, &black_pen, &null_pen, &dc_pen})
      LiveObjects().insert(o);
    return true;
  }();
  (void)registered;
  switch (index) {
    case WHITE_BRUSH:
      return &white;
    case LTGRAY_BRUSH:
      return &ltgray;
    case GRAY_BRUSH:
      return &gray;
    case DKGRAY_BRUSH:
      return &dkgray;
    case BLACK_BRUSH:
      return &black;
    case NULL_BRUSH:
      return &null_brush;
    case DC_BRUSH:
      return &dc_brush;
    case WHITE_PEN:
      return &white_pen;
    case BLACK_PEN:
      return &black_pen;
    case NULL_PEN:
      return &null_pen;
    case DC_PEN:
      return &dc_pen;
    case SYSTEM_FONT: {
      // MakeFont registers this one itself. The positive height asks for a 16-pixel cell, not a
      // 16-pixel em.
      static HFONT font = MakeFont(MakeLogFont(16, FW_BOLD, u"System"), true);
      return font;
    }
    case DEFAULT_GUI_FONT: {
      // What dialogs and controls use unless told otherwise: an 8-point sans.
      static HFONT font = MakeFont(MakeLogFont(-11, FW_NORMAL, u"MS Shell Dlg"), true);
      return font;
    }
    default:
      return nullptr;
  }
}

}  // namespace

// Remembers the face in the font object, so the key is built and looked up once per object.
// Writing to font.lf afterwards would not change the face.
const FontFace& FaceOf(Font& font) {
  if (!font.opened) font.opened = OpenFace(font.lf);
  return *font.opened;
}

// Turns a handle into its object without reading through it until the registry has confirmed the
// address. Null is not in the registry, so it gives null.
Object* AsObject(HGDIOBJ handle) {
  auto v = reinterpret_cast<uintptr_t>(handle);
  // COLOR_WINDOW is 5, so the handle value 6 selects brush 5, the same object that
  // GetSysColorBrush(5) returns. Zero is left out because it means no handle.
  if (v > 0 && v <= kSysColorCount) return &SysColorBrushes()[v - 1];
  auto* o = static_cast<Object*>(handle);
  SysColorBrushes();
  return LiveObjects().count(o) ? o : nullptr;
}

Brush* AsBrush(HGDIOBJ handle) {
  Object* o = AsObject(handle);
  return o && o->kind == ObjectKind::kBrush ? static_cast<Brush*>(o) : nullptr;
}
Pen* AsPen(HGDIOBJ handle) {
  Object* o = AsObject(handle);
  return o && o->kind == ObjectKind::kPen ? static_cast<Pen*>(o) : nullptr;
}
Font* AsFont(HGDIOBJ handle) {
  Object* o = AsObject(handle);
  return o && o->kind == ObjectKind::kFont ? static_cast<Font*>(o) : nullptr;
}

// A null handle, or one that is not a live font, falls back to the system font, so callers get a
// usable face in either case.
const FontFace& FaceOf(HFONT font) {
  Font* f = AsFont(font);
  return FaceOf(f ? *f : *AsFont(Stock(SYSTEM_FONT)));
}

// Created on first use and kept from then on. Code that changes its options affects later layouts,
// which is why ApplyFontRenderingHints ends by forgetting the existing ones.
PangoContext* SharedPangoContext() {
  static PangoContext* ctx = [] {
    PangoFontMap* map = pango_cairo_font_map_new();
    pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(map), 96.0);
    PangoContext* c = pango_font_map_create_context(map);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    pango_cairo_context_set_font_options(c, options);
    cairo_font_options_destroy(options);
    // Han characters take their Japanese forms.
    pango_context_set_language(c, pango_language_from_string("ja"));
    return c;
  }();
  return ctx;
}

// Hints that are not set leave the current option as it is. The order of the steps matters,
// because later ones override earlier ones: antialiasing, then subpixel order, then hint style,
// then hinting switched off.
void ApplyFontRenderingHints(const display::FontRenderingHints& hints) {
  using Subpixel = display::FontRenderingHints::Subpixel;
  PangoContext* c = SharedPangoContext();
  // The context owns the options it returns and they are read-only, so the changes are made on a
  // copy and set back at the end.
  cairo_font_options_t* options = cairo_font_options_copy(pango_cairo_context_get_font_options(c));
  if (hints.antialias) {
    cairo_font_options_set_antialias(
        options, *hints.antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
  }
  // A subpixel order means subpixel antialiasing, unless antialiasing is off altogether.
  if (hints.subpixel && *hints.subpixel != Subpixel::kNone && hints.antialias.value_or(true)) {
    // Indexed by the value of Subpixel, so the entries must stay in the order of that enum. The
    // same holds for kStyles and the hint style below.
    static constexpr cairo_subpixel_order_t kOrders[] = {
        CAIRO_SUBPIXEL_ORDER_DEFAULT, CAIRO_SUBPIXEL_ORDER_RGB, CAIRO_SUBPIXEL_ORDER_BGR,
        CAIRO_SUBPIXEL_ORDER_VRGB, CAIRO_SUBPIXEL_ORDER_VBGR};
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_SUBPIXEL);
    cairo_font_options_set_subpixel_order(options, kOrders[static_cast<int>(*hints.subpixel)]);
  }
  if (hints.hint_style) {
    static constexpr cairo_hint_style_t kStyles[] = {CAIRO_HINT_STYLE_NONE, CAIRO_HINT_STYLE_SLIGHT,
                                                     CAIRO_HINT_STYLE_MEDIUM,
                                                     CAIRO_HINT_STYLE_FULL};
    cairo_font_options_set_hint_style(options, kStyles[static_cast<int>(*hints.hint_style)]);
  }
  // No hinting at all wins over any style.
  if (hints.hinting && !*hints.hinting) {
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  }
  pango_cairo_context_set_font_options(c, options);
  cairo_font_options_destroy(options);
  ForgetLayouts();
}

namespace {
// Code units handed to pango for laying out, and the layouts made, for the test hooks.
size_t g_laid_out_units = 0;
// Counts calls of NewLayout; the layouts that MeasureInto and PrepareFont create directly are not
// included.
size_t g_layouts_made = 0;
}  // namespace

// Opens the font's face if nothing has used it yet. Pango reports positions in the layout as byte
// offsets into the UTF-8 text, so they must be converted before being used as indices into the
// UTF-16 input.
PangoLayout* NewLayout(HFONT font, std::u16string_view text) {
  g_laid_out_units += text.size();
  ++g_layouts_made;
  const FontFace& face = FaceOf(font);
  PangoLayout* layout = pango_layout_new(SharedPangoContext());
  pango_layout_set_font_description(layout, face.desc);
  // GDI text is one line: line breaks inside it are characters, not breaks.
  pango_layout_set_single_paragraph_mode(layout, TRUE);
  if (face.underline || face.strike_out) {
    // The font description cannot carry underline or strikeout, so they are added as attributes,
    // which by default cover the whole text. Inserting gives an attribute to the list, and the
    // layout takes its own reference to the list, so only the list is released here.
    PangoAttrList* attrs = pango_attr_list_new();
    if (face.underline)
      pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (face.strike_out) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
  }
  std::string utf8 = utf::Utf16ToUtf8(text);
  pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
  return layout;
}

// Fills the cache under the same key that a later HFONT with an equivalent LOGFONTW will look up,
// so FaceOf then finds the face already measured.
void PrepareFont(const LOGFONTW& lf, std::u16string_view sample) {
  const FontFace* face = OpenFace(lf);
  PangoLayout* layout = pango_layout_new(SharedPangoContext());
  pango_layout_set_font_description(layout, face->desc);
  std::string utf8 = utf::Utf16ToUtf8(sample);
  pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
  // Drawn once off screen: cairo makes its scaled font for the size and rasterises the sample's
  // glyphs, work the first window drawing in this font would otherwise do.
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  // The text is drawn from the origin, so the surface reaches to the right and bottom edges of its
  // extents. An empty sample has no width, and the lower bound of 1 still gives a valid surface.
  cairo_surface_t* scratch =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, std::max(1, logical.x + logical.width),
                                 std::max(1, logical.y + logical.height));
  cairo_t* cr = cairo_create(scratch);
  pango_cairo_show_layout(cr, layout);
  cairo_destroy(cr);
  cairo_surface_destroy(scratch);
  g_object_unref(layout);
}

int UnknownGlyphCount(HFONT font, std::u16string_view text) {
  PangoLayout* layout = NewLayout(font, text);
  int n = pango_layout_get_unknown_glyphs_count(layout);
  g_object_unref(layout);
  return n;
}

// Tries the alias table first, then the name itself, then the fallback. "tahoma" matches its alias
// and gives Liberation Sans; Verdana gives DejaVu Sans if that is installed and the fallback
// otherwise.
std::string ResolveFamily(std::u16string_view face_name) {
  for (const Alias& a : kAliases)
    if (SameFace(face_name, a.face)) return FamilyInstalled(a.family) ? a.family : kFallbackFamily;
  std::string name = utf::Utf16ToUtf8(face_name);
  return FamilyInstalled(name) ? name : kFallbackFamily;
}

// Opens the face if needed. The reference stays valid after the font handle is deleted, since it
// points into the face cache.
const TEXTMETRICW& FontMetricsOf(HFONT font) {
  return FaceOf(font).metrics;
}

HGDIOBJ StockObject(int index) {
  return Stock(index);
}

COLORREF SysColor(int index) {
  return DefaultSysColor(index);
}

// Frees an object unconditionally; callers must first rule out stock objects, which are not
// separate heap allocations in the case of brushes and pens, and objects still selected into a DC.
void DestroyObject(Object* o) {
  LiveObjects().erase(o);
  // Object has no virtual destructor, so each object must be deleted through its concrete type. A
  // new kind needs its own case here.
  switch (o->kind) {
    case ObjectKind::kBrush:
      delete static_cast<Brush*>(o);
      break;
    case ObjectKind::kPen:
      delete static_cast<Pen*>(o);
      break;
    case ObjectKind::kFont:
      // Done while the font still exists, so no layout kept for it outlives the object.
      ForgetLayouts();
      delete static_cast<Font*>(o);
      break;
  }
}

}  // namespace winsys::gdi

using namespace winsys::gdi;

DWORD WINAPI GetSysColor(int index) {
  return SysColor(index);
}

HBRUSH WINAPI GetSysColorBrush(int index) {
  // Checked before indexing, as the vector holds exactly kSysColorCount brushes.
  if (index < 0 || index >= kSysColorCount) return nullptr;
  return static_cast<HBRUSH>(static_cast<HGDIOBJ>(static_cast<Object*>(&SysColorBrushes()[index])));
}

HGDIOBJ WINAPI GetStockObject(int index) {
  return StockObject(index);
}

HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
  // Keeps the three colour bytes and drops the top one: 0x02123456 is stored as 0x123456.
  return static_cast<HBRUSH>(Register(new Brush(color & 0xFFFFFF, false, false)));
}

// A width of 0 or less becomes 1. An unsupported style is refused before anything is allocated.
HPEN WINAPI CreatePen(int style, int width, COLORREF color) {
  if (style != PS_SOLID && style != PS_DASH && style != PS_DOT && style != PS_NULL) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return static_cast<HPEN>(Register(new Pen(style, std::max(1, width), color & 0xFFFFFF, false)));
}

HFONT WINAPI CreateFontIndirectW(const LOGFONTW* lf) {
  if (!lf) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Null arguments return above and are not counted. CreateFontW ends in this function, so a font
  // made through either entry point counts once.
  if (++g_font_calls == g_fail_font_call) {
    SetLastError(g_fail_font_error);
    return nullptr;
  }
  return MakeFont(*lf, false);
}

// Packs its arguments into a LOGFONTW and leaves the rest to CreateFontIndirectW. A null face name
// leaves the name empty, and a long one is cut to LF_FACESIZE - 1 characters plus the terminator.
HFONT WINAPI CreateFontW(int height, int width, int escapement, int orientation, int weight,
                         DWORD italic, DWORD underline, DWORD strike_out, DWORD charset,
                         DWORD out_precision, DWORD clip_precision, DWORD quality,
                         DWORD pitch_and_family, LPCWSTR face_name) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = static_cast<BYTE>(italic != 0);
  lf.lfUnderline = static_cast<BYTE>(underline != 0);
  lf.lfStrikeOut = static_cast<BYTE>(strike_out != 0);
  lf.lfCharSet = static_cast<BYTE>(charset);
  lf.lfOutPrecision = static_cast<BYTE>(out_precision);
  lf.lfClipPrecision = static_cast<BYTE>(clip_precision);
  lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitch_and_family);
  for (int i = 0; face_name && face_name[i] && i < LF_FACESIZE - 1; ++i)
    lf.lfFaceName[i] = face_name[i];
  return CreateFontIndirectW(&lf);
}

// A null buffer asks for the size needed. A buffer smaller than a LOGFONTW gets nothing, not a
// partial copy. The structure returned is the one the font was created with, not the substituted
// family.
int WINAPI GetObjectW(HGDIOBJ object, int size, LPVOID out) {
  Font* font = AsFont(object);
  if (!font) return 0;  // only fonts are described
  if (!out) return sizeof(LOGFONTW);
  if (size < static_cast<int>(sizeof(LOGFONTW))) return 0;
  *static_cast<LOGFONTW*>(out) = font->lf;
  return sizeof(LOGFONTW);
}

// The stock check comes first, so a stock object reports success even while selected. System
// colour brushes are stock too, including when named by their small number.
BOOL WINAPI DeleteObject(HGDIOBJ object) {
  Object* o = AsObject(object);
  if (!o) return FALSE;
  if (o->stock) return TRUE;  // stock objects live for the process; deleting them is a no-op
  // An object still selected into a DC stays alive; the DC keeps drawing with it.
  if (IsSelectedInAnyDC(object)) return FALSE;
  DestroyObject(o);
  return TRUE;
}

namespace winsys::gdi::testing {

// Counts what the program itself created, leaving stock objects out so that building them lazily
// does not disturb a before-and-after comparison.
ObjectCounts LiveObjects() {
  ObjectCounts counts;
  // The qualifier is needed: inside this namespace the plain name would mean this function itself.
  for (const Object* o : gdi::LiveObjects()) {
    if (o->stock) continue;
    switch (o->kind) {
      case ObjectKind::kBrush:
        ++counts.brushes;
        break;
      case ObjectKind::kPen:
        ++counts.pens;
        break;
      case ObjectKind::kFont:
        ++counts.fonts;
        break;
    }
  }
  counts.dcs = LiveDCCount();
  counts.icons = LiveIconCount();
  return counts;
}

// Counts distinct opened faces, not handles: two fonts with the same key add one, and a font that
// has not been measured or drawn adds none.
size_t CachedFonts() {
  return FaceCache().size();
}

// Counts from now: after 5 calls, an nth of 2 makes call 7 fail. Later calls succeed again, since
// the counter has moved past that number. Zero or a negative value cancels a pending failure.
void FailFontCreationAt(int nth, DWORD error) {
  g_fail_font_call = nth > 0 ? g_font_calls + nth : 0;
  g_fail_font_error = error;
}

long FontCreationCalls() {
  return g_font_calls;
}

// UTF-16 code units, added up before conversion, so a character outside the basic plane counts as
// two.
size_t LaidOutUnits() {
  return g_laid_out_units;
}

size_t LayoutsMade() {
  return g_layouts_made;
}

}  // namespace winsys::gdi::testing
