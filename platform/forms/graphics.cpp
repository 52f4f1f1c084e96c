/*
 * Turns colour values into Win32 colours and brushes, and keeps a logical font whose HFONT is made
 * on demand. The setters and Assign store attributes and go through Changed(), which drops the
 * cached handle and notifies through OnChange; the next Handle() call builds a font from the
 * current attributes. ReadProperty feeds values from a form description through the same setters,
 * with the name tables translating identifiers.
 */
#include "forms/graphics.h"

#include <algorithm>

#include "forms/exceptions.h"
#include "forms/os_error.h"
#include "forms/property_values.h"
#include "forms/stream/form_stream.h"

namespace forms {
namespace {

// ToEnum compares these names exactly, case included. A colour that is missing here can still be
// given as an integer.
const EnumName<TColor> kColorNames[] = {
    {"clBlack", clBlack},
    {"clMaroon", clMaroon},
    {"clGreen", clGreen},
    {"clOlive", clOlive},
    {"clNavy", clNavy},
    {"clPurple", clPurple},
    {"clTeal", clTeal},
    {"clGray", clGray},
    {"clSilver", clSilver},
    {"clRed", clRed},
    {"clLime", clLime},
    {"clYellow", clYellow},
    {"clBlue", clBlue},
    {"clFuchsia", clFuchsia},
    {"clAqua", clAqua},
    {"clWhite", clWhite},
    {"clScrollBar", clScrollBar},
    {"clBackground", clBackground},
    {"clActiveCaption", clActiveCaption},
    {"clInactiveCaption", clInactiveCaption},
    {"clMenu", clMenu},
    {"clWindow", clWindow},
    {"clWindowFrame", clWindowFrame},
    {"clMenuText", clMenuText},
    {"clWindowText", clWindowText},
    {"clCaptionText", clCaptionText},
    {"clActiveBorder", clActiveBorder},
    {"clInactiveBorder", clInactiveBorder},
    {"clAppWorkSpace", clAppWorkSpace},
    {"clHighlight", clHighlight},
    {"clHighlightText", clHighlightText},
    {"clBtnFace", clBtnFace},
    {"clBtnShadow", clBtnShadow},
    {"clGrayText", clGrayText},
    {"clBtnText", clBtnText},
    {"clInactiveCaptionText", clInactiveCaptionText},
    {"clBtnHighlight", clBtnHighlight},
    {"cl3DDkShadow", cl3DDkShadow},
    {"cl3DLight", cl3DLight},
    {"clInfoText", clInfoText},
    {"clInfoBk", clInfoBk},
};

const EnumName<BYTE> kCharsetNames[] = {
    {"ANSI_CHARSET", 0},      {"DEFAULT_CHARSET", 1},    {"SYMBOL_CHARSET", 2},
    {"MAC_CHARSET", 77},      {"SHIFTJIS_CHARSET", 128}, {"HANGEUL_CHARSET", 129},
    {"JOHAB_CHARSET", 130},   {"GB2312_CHARSET", 134},   {"CHINESEBIG5_CHARSET", 136},
    {"GREEK_CHARSET", 161},   {"TURKISH_CHARSET", 162},  {"VIETNAMESE_CHARSET", 163},
    {"HEBREW_CHARSET", 177},  {"ARABIC_CHARSET", 178},   {"BALTIC_CHARSET", 186},
    {"RUSSIAN_CHARSET", 204}, {"THAI_CHARSET", 222},     {"EASTEUROPE_CHARSET", 238},
    {"OEM_CHARSET", 255},
};

const EnumName<TFontStyle> kFontStyleNames[] = {{"fsBold", fsBold},
                                                {"fsItalic", fsItalic},
                                                {"fsUnderline", fsUnderline},
                                                {"fsStrikeOut", fsStrikeOut}};

}  // namespace

// A system colour carries its COLOR_* index in the low byte: 0x80000005 asks GetSysColor for index
// 5, COLOR_WINDOW. The answer follows the current scheme, so a stored result can go stale.
COLORREF ColorToRGB(TColor color) {
  if (color & clSystemColor) return GetSysColor(static_cast<int>(color & 0xFF));
  return color & 0xFFFFFF;
}

HBRUSH ColorBrush(TColor color, bool* owned) {
  if (color & clSystemColor) {
    *owned = false;
    // The system owns this brush and the caller must not delete it, hence owned is false.
    return GetSysColorBrush(static_cast<int>(color & 0xFF));
  }
  *owned = true;
  return CreateSolidBrush(color & 0xFFFFFF);
}

TColor ToColor(const stream::Value& value) {
  // The cast keeps the bit pattern, so a system colour stored as the negative integer -2147483643
  // becomes 0x80000005, clWindow.
  if (value.IsInteger()) return static_cast<TColor>(ToInt(value));
  return ToEnum(value, kColorNames, "a colour");
}

TFont::~TFont() {
  ReleaseHandle();
}

void TFont::SetCharset(BYTE charset) {
  if (charset == charset_) return;
  charset_ = charset;
  Changed();
}

void TFont::SetColor(TColor color) {
  if (color == color_) return;
  color_ = color;
  // The colour is not part of the HFONT, but Changed() is still needed so that OnChange fires.
  Changed();
}

// An unchanged value returns early, which spares a new system font and an OnChange call; the other
// setters do the same.
void TFont::SetHeight(int height) {
  if (height == height_) return;
  height_ = height;
  Changed();
}

void TFont::SetName(std::u16string name) {
  if (name == name_) return;
  name_ = std::move(name);
  Changed();
}

void TFont::SetStyle(TFontStyles style) {
  if (style == style_) return;
  style_ = style;
  Changed();
}

// Copies the fields directly so that OnChange fires once, not once per attribute. The handle and
// the OnChange callback of `other` are not taken over.
void TFont::Assign(const TFont& other) {
  if (&other == this) return;
  charset_ = other.charset_;
  color_ = other.color_;
  height_ = other.height_;
  name_ = other.name_;
  style_ = other.style_;
  Changed();
}

HFONT TFont::Handle() {
  if (handle_) return handle_;
  LOGFONTW lf = {};
  lf.lfHeight = height_;
  lf.lfWeight = (style_ & fsBold) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = (style_ & fsItalic) ? 1 : 0;
  lf.lfUnderline = (style_ & fsUnderline) ? 1 : 0;
  lf.lfStrikeOut = (style_ & fsStrikeOut) ? 1 : 0;
  lf.lfCharSet = charset_;
  lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
  lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  lf.lfQuality = DEFAULT_QUALITY;
  lf.lfPitchAndFamily = DEFAULT_PITCH;
  // The face name field holds 32 units including the terminator, so a longer name is cut to 31.
  size_t length = std::min<size_t>(name_.size(), LF_FACESIZE - 1);
  std::copy_n(AsWide(name_), length, lf.lfFaceName);
  lf.lfFaceName[length] = 0;
  // A failed creation leaves handle_ null, so a later call tries again.
  handle_ = CreateFontIndirectW(&lf);
  if (!handle_) ThrowLastError(u"Error creating font " + name_);
  return handle_;
}

bool TFont::ReadProperty(std::string_view name, const stream::Value& value,
                         const ReadContext& context) {
  if (name == "Charset") {
    SetCharset(value.IsInteger() ? static_cast<BYTE>(ToInt(value))
                                 : ToEnum(value, kCharsetNames, "a character set"));
  } else if (name == "Color") {
    SetColor(ToColor(value));
  } else if (name == "Height") {
    SetHeight(ToInt(value));
  } else if (name == "Name") {
    SetName(ToText(value));
  } else if (name == "Style") {
    SetStyle(ToFlags(value, kFontStyleNames, "a font style"));
  } else {
    return TPersistent::ReadProperty(name, value, context);
  }
  return true;
}

void TFont::Changed() {
  // The old font stays alive until the control has been handed the new one.
  HFONT old = handle_;
  // Cleared before OnChange so that a Handle() call made from the callback builds the new font
  // instead of returning the old one.
  handle_ = nullptr;
  if (OnChange) OnChange();
  if (old) DeleteObject(old);
}

void TFont::ReleaseHandle() {
  if (handle_) DeleteObject(handle_);
  handle_ = nullptr;
}

}  // namespace forms
