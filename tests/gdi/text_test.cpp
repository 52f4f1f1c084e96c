// Fonts, metrics, text measuring and line breaking.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gdi/dc.h"
#include "gdi/objects.h"
#include "gdi/surface_dc.h"
#include "gdi/testing.h"
#include "gdi_fixture.h"

namespace {

HFONT FormFont() {
  static HFONT font =
      CreateFontW(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, AsWide(u"Tahoma"));
  return font;
}

class TextTest : public SurfaceDCTest {
 protected:
  void SetUp() override {
    SurfaceDCTest::SetUp();
    SelectObject(hdc_, FormFont());
    GetTextMetricsW(hdc_, &tm_);
  }
  int Width(const std::u16string& s) {
    SIZE size{};
    GetTextExtentPoint32W(hdc_, AsWide(s), static_cast<int>(s.size()), &size);
    return size.cx;
  }
  RECT Calc(const std::u16string& s, UINT format, int width = 1000) {
    RECT rc{0, 0, width, 0};
    last_height_ = DrawTextW(hdc_, AsWide(s), -1, &rc, format | DT_CALCRECT);
    return rc;
  }
  TEXTMETRICW tm_{};
  int last_height_ = 0;
};

TEST(Fonts, MissingFacesFallBackToAnInstalledSans) {
  EXPECT_EQ(winsys::gdi::ResolveFamily(u"Tahoma"), "Liberation Sans");
  EXPECT_EQ(winsys::gdi::ResolveFamily(u"tahoma"), "Liberation Sans");
  EXPECT_EQ(winsys::gdi::ResolveFamily(u"No Such Face 123"), "Liberation Sans");
  EXPECT_EQ(winsys::gdi::ResolveFamily(u"DejaVu Sans"), "DejaVu Sans");
}

TEST(Fonts, GetObjectGivesBackTheLogFont) {
  LOGFONTW lf{};
  lf.lfHeight = -13;
  lf.lfWeight = FW_BOLD;
  lf.lfItalic = 1;
  std::u16string(u"Tahoma").copy(lf.lfFaceName, LF_FACESIZE - 1);
  HFONT font = CreateFontIndirectW(&lf);
  LOGFONTW back{};
  ASSERT_EQ(GetObjectW(font, sizeof(back), &back), static_cast<int>(sizeof(LOGFONTW)));
  EXPECT_EQ(back.lfHeight, -13);
  EXPECT_EQ(back.lfWeight, FW_BOLD);
  EXPECT_EQ(std::u16string(AsUtf16(back.lfFaceName)), u"Tahoma");
  EXPECT_EQ(GetObjectW(font, 4, &back), 0);
  EXPECT_EQ(GetObjectW(GetStockObject(WHITE_BRUSH), sizeof(back), &back), 0);
  DeleteObject(font);
}

// Opening a face starts fontconfig and reads the font file: a program's window must not wait
// for fonts it has not drawn with yet, nor for the stock fonts nothing draws with.
TEST(Fonts, FacesOpenWhenTextIsFirstMeasuredNotWhenFontsAreMadeOrSelected) {
  using winsys::gdi::testing::CachedFonts;
  size_t before = CachedFonts();
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
  HDC hdc = winsys::gdi::CreateSurfaceDC(surface, 0, 0, nullptr);  // the system font selected
  GetStockObject(SYSTEM_FONT);
  GetStockObject(DEFAULT_GUI_FONT);
  // A size and weight no other test uses, so that its face is not in the cache yet.
  HFONT font = CreateFontW(-23, 0, 0, 0, FW_SEMIBOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                           AsWide(u"Tahoma"));
  HGDIOBJ old = SelectObject(hdc, font);
  EXPECT_EQ(CachedFonts(), before);

  TEXTMETRICW tm{};
  ASSERT_TRUE(GetTextMetricsW(hdc, &tm));
  EXPECT_EQ(CachedFonts(), before + 1);
  // Another handle on the same LOGFONTW finds the face already open.
  HFONT twin = CreateFontW(-23, 0, 0, 0, FW_SEMIBOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                           AsWide(u"Tahoma"));
  SelectObject(hdc, twin);
  SIZE size{};
  GetTextExtentPoint32W(hdc, AsWide(u"Wm"), 2, &size);
  EXPECT_EQ(CachedFonts(), before + 1);
  EXPECT_GT(size.cx, 0);

  SelectObject(hdc, old);
  DeleteObject(font);
  DeleteObject(twin);
  winsys::gdi::DestroySurfaceDC(hdc);
  cairo_surface_destroy(surface);
}

TEST_F(TextTest, MetricsOfTheFormFontAreThoseOfAnEightPointSans) {
  EXPECT_GE(tm_.tmHeight, 12);
  EXPECT_LE(tm_.tmHeight, 14);
  EXPECT_EQ(tm_.tmHeight, tm_.tmAscent + tm_.tmDescent);
  EXPECT_EQ(tm_.tmInternalLeading, tm_.tmHeight - 11);
  EXPECT_GE(tm_.tmAveCharWidth, 4);
  EXPECT_LE(tm_.tmAveCharWidth, 6);
  EXPECT_GT(tm_.tmMaxCharWidth, tm_.tmAveCharWidth);
  SIZE size{};
  ASSERT_TRUE(GetTextExtentPoint32W(hdc_, AsWide(u"Button1"), 7, &size));
  EXPECT_EQ(size.cy, tm_.tmHeight);
  EXPECT_GE(size.cx, 30);
  EXPECT_LE(size.cx, 45);
}

TEST_F(TextTest, PositiveHeightIsTheCellHeight) {
  HFONT cell = CreateFontW(20, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, AsWide(u"Tahoma"));
  HGDIOBJ old = SelectObject(hdc_, cell);
  TEXTMETRICW tm{};
  GetTextMetricsW(hdc_, &tm);
  EXPECT_NEAR(tm.tmHeight, 20, 1);
  EXPECT_GT(tm.tmInternalLeading, 0);
  SelectObject(hdc_, old);
  DeleteObject(cell);
}

TEST_F(TextTest, ExtentsAddUp) {
  EXPECT_EQ(Width(u""), 0);
  EXPECT_GT(Width(u"WW"), Width(u"W"));
  EXPECT_GT(Width(u"Form1"), Width(u"Form"));
  // A line break inside TextOutW's text is just a character: everything stays on one line.
  EXPECT_GE(Width(u"ab\r\ncd"), Width(u"abcd"));
}

// GetTextExtentPoint32W measures by shaping alone; its widths must be those of the lines
// DrawTextW lays out, kerning, fallback faces, combining marks and mixed directions included.
TEST_F(TextTest, ExtentsAreTheWidthsOfTheLaidOutLine) {
  HFONT big =
      CreateFontW(-23, 0, 0, 0, FW_BOLD, 1, 1, 0, DEFAULT_CHARSET, 0, 0, 0, 0, AsWide(u"Tahoma"));
  for (HFONT font : {FormFont(), big}) {
    SelectObject(hdc_, font);
    for (const char16_t* text :
         {u"Button1", u"AVAVA To WA", u"テスト結果", u"Form1 の戻り値", u"e\u0301a\u0308",
          u"abc \u05D0\u05D1\u05D2 def", u"\U0001F600x", u"  lead and trail  "}) {
      SCOPED_TRACE(testing::Message() << "text of " << std::u16string(text).size() << " units");
      EXPECT_EQ(Width(text), Calc(text, DT_SINGLELINE | DT_NOPREFIX).right);
    }
  }
  SelectObject(hdc_, FormFont());
  DeleteObject(big);
}

TEST_F(TextTest, JapaneseTextsHaveNoMissingGlyphs) {
  for (const char16_t* text : {u"Button1", u"エディット", u"パネル", u"同じ値です",
                               u"コールバック関数の戻り値", u"テスト結果", u"Form1"}) {
    EXPECT_EQ(winsys::gdi::UnknownGlyphCount(FormFont(), text), 0) << "missing glyphs";
    EXPECT_EQ(
        winsys::gdi::UnknownGlyphCount(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)), text),
        0);
  }
  // The probe itself must be able to fail: a private-use character has no glyph anywhere.
  EXPECT_GT(winsys::gdi::UnknownGlyphCount(FormFont(), u"\uE000"), 0);
}

TEST_F(TextTest, CalcRectMeasuresLinesAndBreaks) {
  const int h = tm_.tmHeight;
  struct Case {
    std::u16string text;
    UINT format;
    int lines;
    std::u16string widest;  // the line that sets the width
  } cases[] = {
      {u"Button1", DT_SINGLELINE, 1, u"Button1"},
      {u"one\r\ntwo", 0, 2, u"one"},
      {u"one\ntwo\nthree", 0, 3, u"three"},
      {u"one\rtwo", 0, 2, u"one"},
      {u"one\r\n\r\ntwo", 0, 3, u"one"},
      {u"one\r\ntwo", DT_SINGLELINE, 1, u"onetwo"},
      {u"&File", 0, 1, u"File"},
      {u"&File", DT_NOPREFIX, 1, u"&File"},
      {u"Save && Exit", 0, 1, u"Save & Exit"},
      {u"同じ値です\r\nコールバック関数の戻り値", 0, 2, u"コールバック関数の戻り値"},
  };
  for (const Case& c : cases) {
    RECT rc = Calc(c.text, c.format);
    EXPECT_EQ(last_height_, c.lines * h) << "lines of case " << c.lines;
    EXPECT_EQ(rc.bottom, c.lines * h);
    EXPECT_EQ(rc.right, Width(c.widest));
  }
}

// DT_CALCRECT measures by shaping alone where no paragraph breaks and none holds a tab: its box
// and height must be those of the laid-out lines, and only the other texts make a layout.
TEST_F(TextTest, CalcRectWithoutALayoutMeasuresAsTheLayout) {
  using winsys::gdi::testing::DrawTextLaidOut;
  using winsys::gdi::testing::LayoutsMade;
  const UINT box = DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS;  // as a message box measures
  const std::u16string words = u"alpha beta gamma";
  struct Case {
    std::u16string text;
    UINT format;
    int width;
    bool laid_out;
  } cases[] = {
      {u"同じ値です\r\nコールバック関数の戻り値", box, 1000, false},
      {u"Form1 の戻り値\r\n\r\nabc \u05D0\u05D1\u05D2 def\r\n", box, 1000, false},
      {u"  lead and trail  \r\nAVAVA To WA", DT_WORDBREAK, 1000, false},
      {u"&File\r\nSave && E&xit\r\n&", 0, 1000, false},
      {u"&File\r\nSave && E&xit", DT_NOPREFIX, 1000, false},
      {u"one\r\ntwo", DT_SINGLELINE | DT_VCENTER, 10, false},
      {u"e\u0301a\u0308 \U0001F600x", DT_WORDBREAK, 0, false},
      {words, DT_WORDBREAK, Width(words), false},  // fits exactly: no break
      {words, DT_WORDBREAK, Width(words) - 1, true},
      {u"テスト結果の戻り値", DT_WORDBREAK, Width(u"テスト"), true},
      {u"a\tb\r\ncd", box, 1000, true},
      {u"a\tb", DT_SINGLELINE, 1000, true},
  };
  HFONT big =
      CreateFontW(-23, 0, 0, 0, FW_BOLD, 1, 1, 0, DEFAULT_CHARSET, 0, 0, 0, 0, AsWide(u"Tahoma"));
  for (HFONT font : {FormFont(), big}) {
    SelectObject(hdc_, font);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "text of " << c.text.size() << " units, format "
                                      << c.format << ", width " << c.width);
      winsys::gdi::ForgetLayouts();
      const size_t made = LayoutsMade();
      RECT shaped{3, 5, 3 + c.width, 5};
      const int shaped_height =
          DrawTextW(hdc_, AsWide(c.text), -1, &shaped, c.format | DT_CALCRECT);
      if (font == FormFont()) {
        EXPECT_EQ(LayoutsMade() > made, c.laid_out);
      }
      RECT laid{3, 5, 3 + c.width, 5};
      const int laid_height =
          DrawTextLaidOut(hdc_, AsWide(c.text), -1, &laid, c.format | DT_CALCRECT);
      EXPECT_EQ(shaped_height, laid_height);
      EXPECT_EQ(shaped.left, laid.left);
      EXPECT_EQ(shaped.top, laid.top);
      EXPECT_EQ(shaped.right, laid.right);
      EXPECT_EQ(shaped.bottom, laid.bottom);
    }
  }
  SelectObject(hdc_, FormFont());
  DeleteObject(big);
}

// A single-line caption with nothing to show (a button without text, a lone '&') keeps one line's
// height but draws nothing and asks pango for nothing: thousands of such buttons paint without
// shaping.
TEST_F(TextTest, EmptyTextTakesOneLineAndLaysNothingOut) {
  using winsys::gdi::testing::LayoutsMade;
  const int h = tm_.tmHeight;
  struct Case {
    std::u16string text;
    UINT format;
  } cases[] = {
      {u"", DT_SINGLELINE | DT_CENTER | DT_VCENTER},
      {u"&", DT_SINGLELINE},
      {u"\r\n", DT_SINGLELINE | DT_CENTER},
      {u"", DT_SINGLELINE | DT_END_ELLIPSIS},
  };
  SetBkColor(hdc_, RGB(0, 0, 255));  // opaque: a line drawn with any width would show
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format);
    const size_t made = LayoutsMade();
    RECT box{0, 0, 40, 40};
    const int bottom = DrawTextW(hdc_, AsWide(c.text), -1, &box, c.format);
    EXPECT_EQ(bottom, (c.format & DT_VCENTER) ? (40 - h) / 2 + h : h);
    EXPECT_EQ(CountOther(0, 0, kWidth, kHeight, RGB(255, 255, 255)), 0);
    RECT rc = Calc(c.text, c.format);
    EXPECT_EQ(last_height_, h);
    EXPECT_EQ(rc.right, 0);
    EXPECT_EQ(rc.bottom, h);
    EXPECT_EQ(LayoutsMade(), made);
  }
  const size_t made = LayoutsMade();
  RECT box{0, 0, 40, 40};
  DrawTextW(hdc_, AsWide(u"x"), -1, &box, DT_SINGLELINE);
  EXPECT_EQ(LayoutsMade(), made + 1);  // the count sees real text
}

// A text only a layout can measure (here for its tab), measured (DT_CALCRECT) and painted right
// after, as a message box's static paints it: both paragraphs go through one layout, and the paint
// reuses the measure's, drawing what a layout made afresh draws. Deleting a font lets go of the
// kept layouts.
TEST_F(TextTest, AMeasuredTextIsLaidOutOnceForItsPaint) {
  using winsys::gdi::testing::CachedLayouts;
  using winsys::gdi::testing::LayoutsMade;
  const std::u16string text = u"値です\tA\r\nの戻り値";
  const UINT format = DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS;
  const size_t made = LayoutsMade();
  RECT rc = Calc(text, format, 1000);
  EXPECT_EQ(last_height_, 2 * tm_.tmHeight);
  EXPECT_EQ(LayoutsMade(), made + 1);
  RECT box{0, 0, rc.right + 1, rc.bottom};
  DrawTextW(hdc_, AsWide(text), -1, &box, format | DT_LEFT);
  EXPECT_EQ(LayoutsMade(), made + 1);
  std::vector<COLORREF> reused;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) reused.push_back(Pixel(x, y));
  EXPECT_GT(CountOther(0, 0, kWidth, kHeight, RGB(255, 255, 255)), 0);

  HFONT other =
      CreateFontW(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, AsWide(u"Tahoma"));
  ASSERT_GT(CachedLayouts(), 0u);
  DeleteObject(other);
  EXPECT_EQ(CachedLayouts(), 0u);
  Clear(RGB(255, 255, 255));
  DrawTextW(hdc_, AsWide(text), -1, &box, format | DT_LEFT);
  EXPECT_EQ(LayoutsMade(), made + 2);
  std::vector<COLORREF> afresh;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) afresh.push_back(Pixel(x, y));
  EXPECT_EQ(reused, afresh);
}

// A kept layout stands for another wrap width only where no line would break differently.
TEST_F(TextTest, AKeptLayoutIsReusedOnlyWhereItsLinesStayTheSame) {
  using winsys::gdi::testing::LayoutsMade;
  const std::u16string text = u"alpha beta gamma";
  const int narrow = Width(u"gamma") + Width(u" b");  // one word a line
  const int fits = Width(text) + 1;
  struct Case {
    int first_width, second_width;
    int second_lines;
    bool reused;
  } cases[] = {
      {1000, narrow, 3, false},  // did not wrap, but the widest line no longer fits
      {narrow, 1000, 1, false},  // wrapped: a wider box takes more a line
      {narrow, narrow - 1, 3, false},
      {1000, fits, 1, true},  // did not wrap, and the widest still fits
      {fits, 1000, 1, true},
      {narrow, narrow, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first_width << " then " << c.second_width);
    winsys::gdi::ForgetLayouts();
    const size_t made = LayoutsMade();
    // Measured through layouts, as texts that need one are (the layout path keeps them).
    RECT first{0, 0, c.first_width, 0};
    winsys::gdi::testing::DrawTextLaidOut(hdc_, AsWide(text), -1, &first,
                                          DT_WORDBREAK | DT_CALCRECT);
    RECT rc{0, 0, c.second_width, 0};
    const int height = winsys::gdi::testing::DrawTextLaidOut(hdc_, AsWide(text), -1, &rc,
                                                             DT_WORDBREAK | DT_CALCRECT);
    EXPECT_EQ(height, c.second_lines * tm_.tmHeight);
    EXPECT_LE(rc.right, c.second_width);
    EXPECT_EQ(LayoutsMade(), made + (c.reused ? 1 : 2));
  }
}

TEST_F(TextTest, WordBreakWrapsAtSpacesAndInsideLongWords) {
  const int h = tm_.tmHeight;
  // Room for the widest word and a bit, never for two words.
  int room = Width(u"gamma") + Width(u" b");
  RECT rc = Calc(u"alpha beta gamma", DT_WORDBREAK, room);
  EXPECT_EQ(last_height_, 3 * h);
  EXPECT_LE(rc.right, room);
  rc = Calc(u"abcdefghijklmnop", DT_WORDBREAK, Width(u"abcdefghijklmnop") * 2 / 3);
  EXPECT_EQ(last_height_, 2 * h);
  rc = Calc(u"alpha beta gamma", DT_WORDBREAK);
  EXPECT_EQ(last_height_, h);
  // Japanese has no spaces: it breaks between characters.
  std::u16string ja = u"コールバック関数の戻り値";
  rc = Calc(ja, DT_WORDBREAK, Width(ja) * 2 / 3);
  EXPECT_EQ(last_height_, 2 * h);
  EXPECT_LE(rc.right, Width(ja) * 2 / 3);
}

TEST_F(TextTest, VerticalPlacementOfASingleLine) {
  RECT rc{0, 0, 60, 40};
  int bottom = DrawTextW(hdc_, AsWide(u"X"), -1, &rc, DT_SINGLELINE | DT_VCENTER);
  EXPECT_EQ(bottom, (40 - tm_.tmHeight) / 2 + tm_.tmHeight);
  bottom = DrawTextW(hdc_, AsWide(u"X"), -1, &rc, DT_SINGLELINE | DT_BOTTOM);
  EXPECT_EQ(bottom, 40);
}

TEST_F(TextTest, DrawTextAlignsAndClips) {
  SetBkMode(hdc_, TRANSPARENT);
  RECT rc{0, 0, kWidth, 20};
  DrawTextW(hdc_, AsWide(u"I"), -1, &rc, DT_RIGHT | DT_SINGLELINE);
  EXPECT_EQ(CountOther(0, 0, kWidth / 2, 20, RGB(255, 255, 255)), 0);
  EXPECT_GT(CountOther(kWidth / 2, 0, kWidth, 20, RGB(255, 255, 255)), 0);
  Clear(RGB(255, 255, 255));
  RECT small{0, 0, 10, 5};
  DrawTextW(hdc_, AsWide(u"WWWW"), -1, &small, DT_SINGLELINE);
  EXPECT_EQ(CountOther(10, 0, kWidth, kHeight, RGB(255, 255, 255)), 0);
  EXPECT_EQ(CountOther(0, 5, kWidth, kHeight, RGB(255, 255, 255)), 0);
  // The opaque background and a mnemonic's underline stop at the box as the glyphs do.
  Clear(RGB(255, 255, 255));
  SetBkMode(hdc_, OPAQUE);
  SetBkColor(hdc_, RGB(0, 0, 255));
  RECT low{0, 0, 10, tm_.tmAscent + 1};  // the underline's row just outside
  DrawTextW(hdc_, AsWide(u"&WWWW"), -1, &low, DT_SINGLELINE);
  EXPECT_EQ(CountOther(10, 0, kWidth, kHeight, RGB(255, 255, 255)), 0);
  EXPECT_EQ(CountOther(0, low.bottom, kWidth, kHeight, RGB(255, 255, 255)), 0);
  EXPECT_EQ(Pixel(0, 0), RGB(0, 0, 255));
  DrawTextW(hdc_, AsWide(u"&WWWW"), -1, &low, DT_SINGLELINE | DT_NOCLIP);
  EXPECT_GT(CountOther(0, low.bottom, kWidth, kHeight, RGB(255, 255, 255)), 0);
}

TEST_F(TextTest, PrefixUnderlinesItsCharacterUnlessHidden) {
  SetBkMode(hdc_, TRANSPARENT);
  RECT rc{0, 0, kWidth, 20};
  DrawTextW(hdc_, AsWide(u"&o"), -1, &rc, DT_SINGLELINE);
  int with = CountOther(0, 0, kWidth, 20, RGB(255, 255, 255));
  Clear(RGB(255, 255, 255));
  DrawTextW(hdc_, AsWide(u"&o"), -1, &rc, DT_SINGLELINE | DT_HIDEPREFIX);
  int hidden = CountOther(0, 0, kWidth, 20, RGB(255, 255, 255));
  EXPECT_GT(with, hidden);
}

TEST_F(TextTest, EndEllipsisKeepsTheTextInsideItsBox) {
  SetBkMode(hdc_, TRANSPARENT);
  RECT rc{0, 0, 30, 20};
  DrawTextW(hdc_, AsWide(u"WWWWWWWWWW"), -1, &rc, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOCLIP);
  EXPECT_EQ(CountOther(30, 0, kWidth, 20, RGB(255, 255, 255)), 0);
  EXPECT_GT(CountOther(0, 0, 30, 20, RGB(255, 255, 255)), 0);
}

TEST_F(TextTest, OpaqueTextFillsItsBoxWithTheBackgroundColour) {
  SetBkColor(hdc_, RGB(0, 0, 255));
  TextOutW(hdc_, 3, 2, AsWide(u"ab"), 2);
  int w = Width(u"ab");
  EXPECT_EQ(Pixel(3, 2), RGB(0, 0, 255));
  EXPECT_EQ(Pixel(3 + w - 1, 2 + tm_.tmHeight - 1), RGB(0, 0, 255));
  EXPECT_EQ(Pixel(3 + w, 2), RGB(255, 255, 255));
  EXPECT_EQ(Pixel(3, 2 + tm_.tmHeight), RGB(255, 255, 255));
  Clear(RGB(255, 255, 255));
  SetBkMode(hdc_, TRANSPARENT);
  TextOutW(hdc_, 3, 2, AsWide(u"ab"), 2);
  EXPECT_EQ(Pixel(3, 2), RGB(255, 255, 255));
  EXPECT_GT(CountOther(3, 2, 3 + w, 2 + tm_.tmHeight, RGB(255, 255, 255)), 0);
}

// The desktop's text rendering wishes (on X11 the Xft resources) decide how glyphs are drawn:
// black on white, antialiasing off leaves only black and white, grey antialiasing adds greys,
// a subpixel order adds coloured fringes.
class FontHintsTest : public TextTest {
 protected:
  void SetUp() override {
    saved_ = cairo_font_options_copy(
        pango_cairo_context_get_font_options(winsys::gdi::SharedPangoContext()));
    TextTest::SetUp();
  }
  void TearDown() override {
    TextTest::TearDown();
    pango_cairo_context_set_font_options(winsys::gdi::SharedPangoContext(), saved_);
    cairo_font_options_destroy(saved_);
  }
  // What drawing "Wg" shows: pixels neither black nor white, and those of them not grey.
  struct Shades {
    int other = 0, coloured = 0;
  };
  Shades Draw() {
    Clear(RGB(255, 255, 255));
    SetTextColor(hdc_, RGB(0, 0, 0));
    SetBkMode(hdc_, TRANSPARENT);
    TextOutW(hdc_, 2, 2, AsWide(u"Wg"), 2);
    Shades s;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        COLORREF c = Pixel(x, y);
        if (c == RGB(0, 0, 0) || c == RGB(255, 255, 255)) continue;
        ++s.other;
        s.coloured += GetRValue(c) != GetGValue(c) || GetGValue(c) != GetBValue(c);
      }
    }
    return s;
  }
  cairo_font_options_t* saved_ = nullptr;
};

TEST_F(FontHintsTest, AntialiasingAndSubpixelOrderFollowTheDesktop) {
  using Hints = winsys::display::FontRenderingHints;
  struct Case {
    const char* name;
    Hints hints;
    bool greys, colours;
  };
  const Case cases[] = {
      {"nothing said: grey antialiasing", Hints{}, true, false},
      {"antialiasing off", Hints{false, {}, {}, {}}, false, false},
      {"antialiasing off wins over a subpixel order", Hints{false, {}, {}, Hints::Subpixel::kRgb},
       false, false},
      {"a subpixel order", Hints{true, {}, {}, Hints::Subpixel::kRgb}, true, true},
      {"no subpixel order", Hints{true, {}, {}, Hints::Subpixel::kNone}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pango_cairo_context_set_font_options(winsys::gdi::SharedPangoContext(), saved_);
    winsys::gdi::ApplyFontRenderingHints(c.hints);
    Shades s = Draw();
    EXPECT_EQ(s.other > 0, c.greys) << s.other;
    EXPECT_EQ(s.coloured > 0, c.colours) << s.coloured;
  }
}

TEST_F(FontHintsTest, HintingOffWinsOverAnyHintStyle) {
  using Hints = winsys::display::FontRenderingHints;
  struct Case {
    Hints hints;
    cairo_hint_style_t style;
  };
  const Case cases[] = {
      {Hints{}, CAIRO_HINT_STYLE_SLIGHT},
      {Hints{{}, {}, Hints::HintStyle::kFull, {}}, CAIRO_HINT_STYLE_FULL},
      {Hints{{}, {}, Hints::HintStyle::kMedium, {}}, CAIRO_HINT_STYLE_MEDIUM},
      {Hints{{}, true, Hints::HintStyle::kNone, {}}, CAIRO_HINT_STYLE_NONE},
      {Hints{{}, false, Hints::HintStyle::kFull, {}}, CAIRO_HINT_STYLE_NONE},
  };
  for (const Case& c : cases) {
    pango_cairo_context_set_font_options(winsys::gdi::SharedPangoContext(), saved_);
    winsys::gdi::ApplyFontRenderingHints(c.hints);
    EXPECT_EQ(cairo_font_options_get_hint_style(
                  pango_cairo_context_get_font_options(winsys::gdi::SharedPangoContext())),
              c.style);
  }
}

}  // namespace
