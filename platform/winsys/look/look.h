// The system look: every colour and size that the window system's own drawing shares.
//
// One place, so that a face, a shade or a margin cannot drift apart between the drawing layer
// (GetSysColor's table, DrawEdge), the controls, the message box and a display that draws its
// own frames. Plain values only: displays may include this, and they know nothing of the seam.
#pragma once

#include <cstdint>

namespace winsys::look {

// A colour as 8-bit red, green and blue. Each layer converts it to what it draws with: a
// COLORREF on the seam's side, channel / 255.0 for cairo (which gives back the same bytes).
struct Rgb {
  std::uint8_t r, g, b;
};

// ---- the system colours, as GetSysColor reports them ------------------------------------------

// The face of dialogs and controls and its 3D shades, lightest to darkest: DrawEdge and the
// children's non-client edges are drawn with these.
constexpr Rgb kFace{240, 240, 240};          // COLOR_BTNFACE, COLOR_3DFACE
constexpr Rgb kHilight3d{255, 255, 255};     // COLOR_BTNHIGHLIGHT, COLOR_3DHILIGHT
constexpr Rgb kLight3d{227, 227, 227};       // COLOR_3DLIGHT
constexpr Rgb kShadow3d{160, 160, 160};      // COLOR_BTNSHADOW, COLOR_3DSHADOW
constexpr Rgb kDarkShadow3d{105, 105, 105};  // COLOR_3DDKSHADOW
constexpr Rgb kWindowFrame{100, 100, 100};   // COLOR_WINDOWFRAME: WS_BORDER, flat mono edges

// Content: windows, their text, the selection.
constexpr Rgb kWindow{255, 255, 255};          // COLOR_WINDOW
constexpr Rgb kWindowText{0, 0, 0};            // COLOR_WINDOWTEXT
constexpr Rgb kButtonText{0, 0, 0};            // COLOR_BTNTEXT
constexpr Rgb kGrayText{109, 109, 109};        // COLOR_GRAYTEXT: disabled labels and edits
constexpr Rgb kHighlight{0, 120, 215};         // COLOR_HIGHLIGHT: the selection
constexpr Rgb kHighlightText{255, 255, 255};   // COLOR_HIGHLIGHTTEXT
constexpr Rgb kHotLight{0, 102, 204};          // COLOR_HOTLIGHT
constexpr Rgb kInfoText{0, 0, 0};              // COLOR_INFOTEXT
constexpr Rgb kInfoBackground{255, 255, 225};  // COLOR_INFOBK

// Menus and scroll bars: reported to programs; nothing here draws them.
constexpr Rgb kMenu{240, 240, 240};        // COLOR_MENU
constexpr Rgb kMenuText{0, 0, 0};          // COLOR_MENUTEXT
constexpr Rgb kMenuHilight{51, 153, 255};  // COLOR_MENUHILIGHT
constexpr Rgb kMenuBar{240, 240, 240};     // COLOR_MENUBAR
constexpr Rgb kScrollbar{200, 200, 200};   // COLOR_SCROLLBAR

// The frame and the desktop as programs ask about them. The frames a display draws itself wear
// their own colours (kFrame* below), as the system's frames do today.
constexpr Rgb kActiveCaption{153, 180, 209};            // COLOR_ACTIVECAPTION
constexpr Rgb kInactiveCaption{191, 205, 219};          // COLOR_INACTIVECAPTION
constexpr Rgb kGradientActiveCaption{185, 209, 234};    // COLOR_GRADIENTACTIVECAPTION
constexpr Rgb kGradientInactiveCaption{215, 228, 242};  // COLOR_GRADIENTINACTIVECAPTION
constexpr Rgb kCaptionText{0, 0, 0};                    // COLOR_CAPTIONTEXT
constexpr Rgb kInactiveCaptionText{0, 0, 0};            // COLOR_INACTIVECAPTIONTEXT
constexpr Rgb kActiveBorder{180, 180, 180};             // COLOR_ACTIVEBORDER
constexpr Rgb kInactiveBorder{244, 247, 252};           // COLOR_INACTIVEBORDER
constexpr Rgb kAppWorkspace{171, 171, 171};             // COLOR_APPWORKSPACE
constexpr Rgb kBackground{0, 0, 0};                     // COLOR_BACKGROUND

// ---- push buttons: flat, a face inside a one-pixel border, per state ---------------------------

struct ButtonColors {
  Rgb face, border;
};
constexpr ButtonColors kButtonNormal{{225, 225, 225}, {173, 173, 173}};
constexpr ButtonColors kButtonHot{{229, 241, 251}, {0, 120, 215}};
constexpr ButtonColors kButtonPushed{{204, 228, 247}, {0, 84, 153}};
constexpr ButtonColors kButtonDisabled{{204, 204, 204}, {191, 191, 191}};
// The default (or focused) push button: the normal face, its border doubled in this colour.
constexpr Rgb kButtonDefaultBorder{0, 120, 215};
// Lighter than COLOR_GRAYTEXT: it sits on the disabled face, which is darker than a dialog's.
constexpr Rgb kButtonDisabledText{131, 131, 131};
constexpr int kButtonTextInset = 3;   // from the button's edge to the text's rectangle
constexpr int kButtonFocusInset = 3;  // from the button's edge to the dotted focus rectangle

// Check boxes and radio buttons: a 13-pixel box (or circle) left of the text, per state.
struct CheckColors {
  Rgb border, fill, mark;
};
constexpr CheckColors kCheckNormal{{51, 51, 51}, {255, 255, 255}, {51, 51, 51}};
constexpr CheckColors kCheckHot{{0, 120, 215}, {255, 255, 255}, {0, 120, 215}};
constexpr CheckColors kCheckPushed{{0, 84, 153}, {204, 228, 247}, {0, 84, 153}};
constexpr CheckColors kCheckDisabled{{204, 204, 204}, {255, 255, 255}, {204, 204, 204}};
constexpr int kCheckBoxSize = 13;
constexpr int kCheckTextGap = 3;  // from the box to the text
// The group box's frame, and how far in from its left its caption starts.
constexpr Rgb kGroupBoxLine{220, 220, 220};
constexpr int kGroupBoxTextLeft = 8;

// ---- edges and the edit box ---------------------------------------------------------------------

// A child window's non-client edges, on each side (SM_CXBORDER, SM_CXEDGE): the core reserves
// them, the child draws them.
constexpr int kBorder = 1;             // WS_BORDER
constexpr int kDialogFrame = 3;        // WS_DLGFRAME
constexpr int kSizingFrame = 4;        // WS_THICKFRAME
constexpr int kClientEdge = 2;         // WS_EX_CLIENTEDGE's edge (themed: border and ring)
constexpr int kStaticEdge = 1;         // WS_EX_STATICEDGE
constexpr int kEditMargin = 2;  // between an edit's edge and its text, left and right

// The edit box in the visual style: within WS_EX_CLIENTEDGE's two pixels, a one-pixel border in
// its state's colour and, inside it, a one-pixel ring of the box's fill (the face's, read-only).
struct EditFrameColors {
  Rgb border, fill;
};
constexpr EditFrameColors kEditFrameNormal{{122, 122, 122}, kWindow};
constexpr EditFrameColors kEditFrameHot{{23, 23, 23}, kWindow};  // the pointer is over it
constexpr EditFrameColors kEditFrameFocused{{0, 120, 215}, kWindow};
constexpr EditFrameColors kEditFrameDisabled{{204, 204, 204}, kFace};
constexpr int kEditFrameBorder = 1;  // the border's width; the rest of the edge is the ring

// ---- the message box ----------------------------------------------------------------------------

// The text and icon sit on COLOR_WINDOW; the buttons on a band of this below them.
constexpr Rgb kMessageBoxBand{240, 240, 240};
constexpr int kMessageBoxButtonWidth = 75;
constexpr int kMessageBoxButtonHeight = 23;
constexpr int kMessageBoxButtonGap = 10;
constexpr int kMessageBoxBandPadding = 11;  // around the buttons in the band
constexpr int kMessageBoxTextPadding = 12;  // left and right of the text without an icon
constexpr int kMessageBoxBodyPadding = 25;  // above and below the text or icon
constexpr int kMessageBoxIconSize = 32;
constexpr int kMessageBoxIconLeft = 25;
constexpr int kMessageBoxIconTextGap = 12;
constexpr int kMessageBoxIconTextRight = 12;  // more room right of the text beside an icon
constexpr int kMessageBoxMinTextWidth = 100;  // the narrowest the text may wrap to
constexpr int kMessageBoxCaptionRoom = 80;    // beyond the title's width: its margins and box

// The vector icons: a disc (or a triangle) and the mark drawn on it.
constexpr Rgb kErrorIcon{232, 17, 35};
constexpr Rgb kWarningIcon{255, 185, 0};
constexpr Rgb kInformationIcon{0, 120, 215};  // the question's too
constexpr Rgb kIconMark{255, 255, 255};       // on the error's and the information's disc
constexpr Rgb kWarningMark{0, 0, 0};

// ---- the frame a display draws itself (the headless desktop)
// -------------------------------------

// Byte for byte what the headless desktop paints: cairo turns its 0.47 into 120, and a painter
// that draws channel / 255.0 from these gets the same pixels.
constexpr Rgb kDesktop{40, 84, 128};  // behind every window (COLOR_BACKGROUND stays black)
constexpr Rgb kFrameActiveCaption{0, 120, 215};
constexpr Rgb kFrameInactiveCaption{204, 204, 204};
constexpr Rgb kFrameActiveBorder{0, 102, 184};
constexpr Rgb kFrameInactiveBorder{179, 179, 179};
constexpr Rgb kFrameActiveTitle{255, 255, 255};  // the title and the boxes' glyphs
constexpr Rgb kFrameInactiveTitle{89, 89, 89};
// A disabled box's glyph: its caption's title colour faded three fifths of the way to the caption.
constexpr Rgb kFrameActiveDisabledGlyph{102, 174, 231};
constexpr Rgb kFrameInactiveDisabledGlyph{158, 158, 158};
constexpr Rgb kFrameEmptyClient{255, 255, 255};  // a client area not yet presented

constexpr int kFrameCaptionHeight = 23;
constexpr int kFrameSizeableBorder = 8;
constexpr int kFrameFixedBorder = 3;  // a fixed or dialog frame
constexpr int kFrameThinBorder = 1;   // WS_BORDER alone
constexpr int kFrameBoxWidth = 34;    // each of close, maximise and minimise
constexpr int kFrameTitleLeft = 6;    // from the caption's left to the icon, or the title
constexpr int kFrameIconSize = 16;
constexpr int kFrameIconAdvance = 22;              // from the icon's left to the title's
constexpr int kFrameTitleRight = 4;                // between the title and the first box
constexpr const char* kFrameTitleFont = "Sans 9";  // a pango description
constexpr double kFrameGlyphHalf = 4.5;     // half the close cross's and maximise square's side
constexpr double kFrameMinimizeHalf = 5.0;  // half the minimise bar's length

}  // namespace winsys::look
