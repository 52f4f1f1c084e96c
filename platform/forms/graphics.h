// Colours and fonts of controls.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "forms/component.h"
#include "winapi.h"

namespace forms {

// A colour: plain values are RGB (COLORREF layout); values with the high bit set refer to a
// system colour, 0x80000000 | COLOR_*, and follow the system's scheme.
using TColor = uint32_t;
inline constexpr TColor clSystemColor = 0x80000000u;

inline constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000,
                        clOlive = 0x008080, clNavy = 0x800000, clPurple = 0x800080,
                        clTeal = 0x808000, clGray = 0x808080, clSilver = 0xC0C0C0, clRed = 0x0000FF,
                        clLime = 0x00FF00, clYellow = 0x00FFFF, clBlue = 0xFF0000,
                        clFuchsia = 0xFF00FF, clAqua = 0xFFFF00, clWhite = 0xFFFFFF;
inline constexpr TColor clScrollBar = clSystemColor | COLOR_SCROLLBAR,
                        clBackground = clSystemColor | COLOR_BACKGROUND,
                        clActiveCaption = clSystemColor | COLOR_ACTIVECAPTION,
                        clInactiveCaption = clSystemColor | COLOR_INACTIVECAPTION,
                        clMenu = clSystemColor | COLOR_MENU,
                        clWindow = clSystemColor | COLOR_WINDOW,
                        clWindowFrame = clSystemColor | COLOR_WINDOWFRAME,
                        clMenuText = clSystemColor | COLOR_MENUTEXT,
                        clWindowText = clSystemColor | COLOR_WINDOWTEXT,
                        clCaptionText = clSystemColor | COLOR_CAPTIONTEXT,
                        clActiveBorder = clSystemColor | COLOR_ACTIVEBORDER,
                        clInactiveBorder = clSystemColor | COLOR_INACTIVEBORDER,
                        clAppWorkSpace = clSystemColor | COLOR_APPWORKSPACE,
                        clHighlight = clSystemColor | COLOR_HIGHLIGHT,
                        clHighlightText = clSystemColor | COLOR_HIGHLIGHTTEXT,
                        clBtnFace = clSystemColor | COLOR_BTNFACE,
                        clBtnShadow = clSystemColor | COLOR_BTNSHADOW,
                        clGrayText = clSystemColor | COLOR_GRAYTEXT,
                        clBtnText = clSystemColor | COLOR_BTNTEXT,
                        clInactiveCaptionText = clSystemColor | COLOR_INACTIVECAPTIONTEXT,
                        clBtnHighlight = clSystemColor | COLOR_BTNHIGHLIGHT,
                        cl3DDkShadow = clSystemColor | COLOR_3DDKSHADOW,
                        cl3DLight = clSystemColor | COLOR_3DLIGHT,
                        clInfoText = clSystemColor | COLOR_INFOTEXT,
                        clInfoBk = clSystemColor | COLOR_INFOBK;

// The RGB value a colour stands for now.
COLORREF ColorToRGB(TColor color);
// A brush of that colour. System colours give the system's shared brush; others a new brush
// that `owned` reports true for and that the caller deletes.
HBRUSH ColorBrush(TColor color, bool* owned);
// Reads a colour from a form description: an integer (RGB) or a colour's identifier.
TColor ToColor(const stream::Value& value);

enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;  // TFontStyle flags

// A logical font. Handle() creates the system font on first use and again after any change;
// OnChange tells the control that shows it.
class TFont : public TPersistent {
 public:
  TFont() = default;
  ~TFont() override;
  TFont(const TFont&) = delete;
  TFont& operator=(const TFont&) = delete;

  std::u16string ClassName() const override { return u"TFont"; }

  BYTE Charset() const { return charset_; }
  void SetCharset(BYTE charset);
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  int Height() const { return height_; }  // negative: character height in pixels
  void SetHeight(int height);
  const std::u16string& Name() const { return name_; }
  void SetName(std::u16string name);
  TFontStyles Style() const { return style_; }
  void SetStyle(TFontStyles style);

  // Takes over every attribute of `other`.
  void Assign(const TFont& other);
  // The system font; throws EOSError if the system cannot create it.
  HFONT Handle();

  std::function<void()> OnChange;

  bool ReadProperty(std::string_view name, const stream::Value& value,
                    const ReadContext& context) override;

 private:
  void Changed();
  void ReleaseHandle();

  BYTE charset_ = DEFAULT_CHARSET;
  TColor color_ = clWindowText;
  int height_ = -11;
  std::u16string name_ = u"Tahoma";
  TFontStyles style_ = 0;
  HFONT handle_ = nullptr;
};

}  // namespace forms
