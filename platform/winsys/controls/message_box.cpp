// MessageBoxW: a modal box sized to its text, with the buttons and icon that `type` asks for.
//
// Its loop is the ordinary one (GetMessageW, IsDialogMessageW, TranslateMessage,
// DispatchMessageW), so other windows keep painting while it is open; the owner is disabled,
// so no input reaches it.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <vector>

#include "controls/control_common.h"
#include "controls/system_classes.h"
#include "gdi/colorref.h"
#include "gdi/dc.h"
#include "gdi/objects.h"
#include "services.h"
#include "win_events.h"

namespace winsys::controls {
namespace {

// The sizes are the system look's (look/look.h).
constexpr int kButtonWidth = look::kMessageBoxButtonWidth;
constexpr int kButtonHeight = look::kMessageBoxButtonHeight;
constexpr int kButtonGap = look::kMessageBoxButtonGap;
constexpr int kStripPadding = look::kMessageBoxBandPadding;
constexpr int kTextPadding = look::kMessageBoxTextPadding;
constexpr int kBodyPadding = look::kMessageBoxBodyPadding;
constexpr int kIconSize = look::kMessageBoxIconSize;
constexpr int kIconLeft = look::kMessageBoxIconLeft;
constexpr int kIconTextGap = look::kMessageBoxIconTextGap;
constexpr int kTextId = 0xFFFF;
constexpr COLORREF kStripColor = gdi::ColorRef(look::kMessageBoxBand);
const char16_t* const kRule = u"---------------------------\r\n";

enum class Icon { kNone, kError, kWarning, kInformation, kQuestion };

struct ButtonInfo {
  int id;
  const char16_t* caption;
};

struct Box {
  UINT type = MB_OK;
  Icon icon = Icon::kNone;
  std::u16string caption, text;
  std::vector<ButtonInfo> buttons;
  int default_index = 0;
  int strip_top = 0;
  RECT icon_rc{};
  int result = 0;
  bool done = false;
  HWND hwnd = nullptr;
  HWND default_button = nullptr;
  HFONT font = nullptr;  // the text's and the buttons'
};

std::unordered_map<HWND, Box*>& Boxes() {
  static std::unordered_map<HWND, Box*> map;
  return map;
}

std::vector<ButtonInfo> ButtonsFor(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {{IDOK, u"OK"}, {IDCANCEL, u"Cancel"}};
    case MB_ABORTRETRYIGNORE:
      return {{IDABORT, u"&Abort"}, {IDRETRY, u"&Retry"}, {IDIGNORE, u"&Ignore"}};
    case MB_YESNOCANCEL:
      return {{IDYES, u"&Yes"}, {IDNO, u"&No"}, {IDCANCEL, u"Cancel"}};
    case MB_YESNO:
      return {{IDYES, u"&Yes"}, {IDNO, u"&No"}};
    case MB_RETRYCANCEL:
      return {{IDRETRY, u"&Retry"}, {IDCANCEL, u"Cancel"}};
    default:
      return {{IDOK, u"OK"}};
  }
}

Icon IconFor(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONERROR:
      return Icon::kError;
    case MB_ICONWARNING:
      return Icon::kWarning;
    case MB_ICONINFORMATION:
      return Icon::kInformation;
    case MB_ICONQUESTION:
      return Icon::kQuestion;
    default:
      return Icon::kNone;
  }
}

// What Esc and the close box answer: Cancel where there is one, OK for a lone OK, else
// nothing (a Yes/No question must be answered).
int EscapeResult(const Box& box) {
  for (const ButtonInfo& b : box.buttons)
    if (b.id == IDCANCEL) return IDCANCEL;
  return (box.type & MB_TYPEMASK) == MB_OK ? IDOK : 0;
}

// Each box makes its own font and deletes it once its window is gone, as the dialog manager
// does with a template's font: a box holds nothing after it closes, and a font that cannot be
// made fails that box alone, which then shows in the stock GUI font.
LOGFONTW MessageLogFont() {
  LOGFONTW lf{};
  lf.lfHeight = -12;
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  const char16_t face[] = u"Segoe UI";
  for (size_t i = 0; face[i]; ++i) lf.lfFaceName[i] = face[i];
  return lf;
}

class MessageFont {
 public:
  MessageFont() {
    LOGFONTW lf = MessageLogFont();
    made_ = CreateFontIndirectW(&lf);
  }
  ~MessageFont() {
    if (made_) DeleteObject(made_);
  }
  MessageFont(const MessageFont&) = delete;
  MessageFont& operator=(const MessageFont&) = delete;

  HFONT Handle() const {
    return made_ ? made_ : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  }

 private:
  HFONT made_ = nullptr;
};

std::u16string WithoutPrefix(const char16_t* caption) {
  std::u16string out;
  for (const char16_t* p = caption; *p; ++p)
    if (*p != u'&' || p[1] == u'&') out += *p == u'&' ? *++p : *p;
  return out;
}

void CopyToClipboard(const Box& box) {
  std::u16string s = kRule;
  s += box.caption + u"\r\n" + kRule + box.text + u"\r\n" + kRule;
  for (const ButtonInfo& b : box.buttons) s += WithoutPrefix(b.caption) + u"   ";
  s += u"\r\n";
  s += kRule;
  services::SetClipboardText(s);
}

void Finish(Box& box, int result) {
  if (result == 0 || box.done) return;
  box.result = result;
  box.done = true;
  // The answer may come from a sent message while the loop sleeps in GetMessageW: wake it so
  // that it sees the box is done.
  PostMessageW(box.hwnd, WM_NULL, 0, 0);
}

// ---- icons, drawn as vectors ----------------------------------------------------------------

void Circle(cairo_t* cr, double cx, double cy, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
}

void DrawErrorIcon(cairo_t* cr) {
  gdi::SetSourceColor(cr, gdi::ColorRef(look::kErrorIcon));
  Circle(cr, 16, 16, 15);
  cairo_fill(cr);
  gdi::SetSourceColor(cr, gdi::ColorRef(look::kIconMark));
  cairo_set_line_width(cr, 2.5);
  cairo_move_to(cr, 10.5, 10.5);
  cairo_line_to(cr, 21.5, 21.5);
  cairo_move_to(cr, 21.5, 10.5);
  cairo_line_to(cr, 10.5, 21.5);
  cairo_stroke(cr);
}

void DrawWarningIcon(cairo_t* cr) {
  gdi::SetSourceColor(cr, gdi::ColorRef(look::kWarningIcon));
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_width(cr, 3);
  cairo_move_to(cr, 16, 3);
  cairo_line_to(cr, 30, 28.5);
  cairo_line_to(cr, 2, 28.5);
  cairo_close_path(cr);
  cairo_fill_preserve(cr);
  cairo_stroke(cr);
  gdi::SetSourceColor(cr, gdi::ColorRef(look::kWarningMark));
  cairo_rectangle(cr, 14.75, 10, 2.5, 11);
  cairo_fill(cr);
  Circle(cr, 16, 24.5, 1.6);
  cairo_fill(cr);
}

// The disc that the information and the question icons share, left with the mark's colour set.
void DrawInformationDisc(cairo_t* cr) {
  gdi::SetSourceColor(cr, gdi::ColorRef(look::kInformationIcon));
  Circle(cr, 16, 16, 15);
  cairo_fill(cr);
  gdi::SetSourceColor(cr, gdi::ColorRef(look::kIconMark));
}

void DrawInformationIcon(cairo_t* cr) {
  DrawInformationDisc(cr);
  Circle(cr, 16, 9, 2);
  cairo_fill(cr);
  cairo_rectangle(cr, 14.5, 13, 3, 11);
  cairo_fill(cr);
}

void DrawQuestionIcon(cairo_t* cr) {
  DrawInformationDisc(cr);
  cairo_set_line_width(cr, 3);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_arc(cr, 16, 12.5, 4.5, M_PI, 2.25 * M_PI);
  cairo_curve_to(cr, 18, 16.5, 16, 17, 16, 19.5);
  cairo_stroke(cr);
  Circle(cr, 16, 24.5, 1.9);
  cairo_fill(cr);
}

void DrawIcon(cairo_t* cr, Icon icon, int x, int y) {
  cairo_save(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  cairo_translate(cr, x, y);
  switch (icon) {
    case Icon::kError:
      DrawErrorIcon(cr);
      break;
    case Icon::kWarning:
      DrawWarningIcon(cr);
      break;
    case Icon::kInformation:
      DrawInformationIcon(cr);
      break;
    case Icon::kQuestion:
      DrawQuestionIcon(cr);
      break;
    case Icon::kNone:
      break;
  }
  cairo_restore(cr);
}

// ---- the box's window ---------------------------------------------------------------------

void Paint(HWND hwnd, Box& box) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  if (!hdc) return;
  RECT rc;
  GetClientRect(hwnd, &rc);
  RECT body = rc, strip = rc;
  body.bottom = strip.top = box.strip_top;
  FillRect(hdc, &body, GetSysColorBrush(COLOR_WINDOW));
  HBRUSH strip_brush = CreateSolidBrush(kStripColor);
  FillRect(hdc, &strip, strip_brush);
  DeleteObject(strip_brush);
  if (box.icon != Icon::kNone)
    if (gdi::DC* dc = gdi::AsDC(hdc))
      DrawIcon(gdi::Cairo(*dc), box.icon, box.icon_rc.left, box.icon_rc.top);
  EndPaint(hwnd, &ps);
}

LRESULT OnCommand(Box& box, WPARAM wparam) {
  int id = LOWORD(wparam);
  for (const ButtonInfo& b : box.buttons)
    if (b.id == id) {
      Finish(box, id);
      return 0;
    }
  if (id == IDCANCEL) Finish(box, EscapeResult(box));
  return 0;
}

LRESULT OnNcCreate(HWND hwnd, LPARAM lparam) {
  auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lparam);
  auto* box = static_cast<Box*>(cs->lpCreateParams);
  box->hwnd = hwnd;
  Boxes()[hwnd] = box;
  return 0;
}

LRESULT OnNcDestroy(HWND hwnd, WPARAM wparam, LPARAM lparam) {
  Boxes().erase(hwnd);
  return DefWindowProcW(hwnd, WM_NCDESTROY, wparam, lparam);
}

// The text sits on the body's window colour, not on the dialog face.
LRESULT OnCtlColorStatic(HDC hdc) {
  SetBkColor(hdc, GetSysColor(COLOR_WINDOW));
  SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
  return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
}

LRESULT OnActivate(HWND hwnd, const Box& box, WPARAM wparam, LPARAM lparam) {
  // As a dialog does: the focus goes straight to its control, not to the box.
  if (LOWORD(wparam) != WA_INACTIVE && box.default_button) {
    SetFocus(box.default_button);
    return 0;
  }
  return DefWindowProcW(hwnd, WM_ACTIVATE, wparam, lparam);
}

// The size of everything, and where it goes, from the text measured in the message font.
struct Layout {
  SIZE client;
  RECT text;
  RECT icon;
  int strip_top;
};

}  // namespace

void PrepareMessageBox() {
  // A Latin line and a Japanese one: the fallback face is loaded and both scripts are shaped.
  gdi::PrepareFont(MessageLogFont(), u"OK\n日本語のテキスト");
}

namespace {

Layout Measure(const Box& box, const RECT& work) {
  HDC hdc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(hdc, box.font);
  const bool has_icon = box.icon != Icon::kNone;
  const int text_left = has_icon ? kIconLeft + kIconSize + kIconTextGap : kTextPadding;
  const int max_text =
      std::max(look::kMessageBoxMinTextWidth,
               static_cast<int>((work.right - work.left) * 2 / 3) - text_left - kTextPadding);
  RECT text_rc{0, 0, max_text, 0};
  std::u16string text = box.text.empty() ? u" " : box.text;
  DrawTextW(hdc, AsWide(text), -1, &text_rc,
            DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
  SIZE caption{};
  GetTextExtentPoint32W(hdc, AsWide(box.caption), static_cast<int>(box.caption.size()), &caption);
  SelectObject(hdc, old);
  ReleaseDC(nullptr, hdc);

  const int tw = text_rc.right + 1, th = text_rc.bottom;
  const int n = static_cast<int>(box.buttons.size());
  const int buttons_width = n * kButtonWidth + (n - 1) * kButtonGap + 2 * kStripPadding;
  Layout l{};
  const int body_h = std::max(th, has_icon ? kIconSize : 0) + 2 * kBodyPadding;
  l.client.cx =
      std::max({text_left + tw + kTextPadding + (has_icon ? look::kMessageBoxIconTextRight : 0),
                buttons_width, static_cast<int>(caption.cx) + look::kMessageBoxCaptionRoom});
  l.strip_top = body_h;
  l.client.cy = body_h + kButtonHeight + 2 * kStripPadding;
  int text_top = kBodyPadding + (has_icon && th < kIconSize ? (kIconSize - th) / 2 : 0);
  l.text = {text_left, text_top, text_left + tw, text_top + th};
  l.icon = {kIconLeft, kBodyPadding, kIconLeft + kIconSize, kBodyPadding + kIconSize};
  return l;
}

Box NewBox(LPCWSTR text, LPCWSTR caption, UINT type) {
  Box box;
  box.type = type;
  box.icon = IconFor(type);
  box.caption = caption ? AsUtf16(caption) : u"Error";
  box.text = text ? AsUtf16(text) : u"";
  box.buttons = ButtonsFor(type);
  int wanted = (type & MB_DEFMASK) == MB_DEFBUTTON3 ? 2 : (type & MB_DEFMASK) == MB_DEFBUTTON2;
  box.default_index = wanted < static_cast<int>(box.buttons.size()) ? wanted : 0;
  return box;
}

// The box's window rectangle: centred on the owner where it shows, else on the work area, and
// kept inside the work area.
RECT BoxWindowRect(const SIZE& client, DWORD style, DWORD ex_style, HWND top, const RECT& work) {
  RECT frame{0, 0, client.cx, client.cy};
  AdjustWindowRectEx(&frame, style, FALSE, ex_style);
  const int w = frame.right - frame.left, h = frame.bottom - frame.top;
  RECT around = work;
  if (top && IsWindowVisible(top) && !IsIconic(top)) GetWindowRect(top, &around);
  int x = around.left + (around.right - around.left - w) / 2;
  int y = around.top + (around.bottom - around.top - h) / 2;
  x = std::max<int>(work.left, std::min<int>(x, work.right - w));
  y = std::max<int>(work.top, std::min<int>(y, work.bottom - h));
  return {x, y, x + w, y + h};
}

HWND CreateBoxWindow(Box& box, const Layout& layout, HWND top, const RECT& work) {
  // Every box has a system menu; a question that must be answered (Yes/No, Abort/Retry/Ignore)
  // has its close command disabled (DisableCloseWithoutAnswer).
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  const DWORD ex_style = WS_EX_DLGMODALFRAME | ((box.type & MB_TOPMOST) ? WS_EX_TOPMOST : 0);
  const RECT frame = BoxWindowRect(layout.client, style, ex_style, top, work);
  return CreateWindowExW(ex_style, AsWide(kMessageBoxClass), AsWide(box.caption), style, frame.left,
                         frame.top, frame.right - frame.left, frame.bottom - frame.top, top,
                         nullptr, GetModuleHandleW(nullptr), &box);
}

// A box whose close command would have no answer (no Cancel, more than OK) disables it: its close
// box is greyed, and neither it nor Alt+F4 closes the box.
void DisableCloseWithoutAnswer(const Box& box, HWND dialog) {
  if (EscapeResult(box)) return;
  EnableMenuItem(GetSystemMenu(dialog, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
}

HWND CreateChild(const Box& box, HWND dialog, const char16_t* cls, const char16_t* text,
                 DWORD style, const RECT& rc, int id) {
  HWND child =
      CreateWindowExW(0, AsWide(cls), AsWide(text), style, rc.left, rc.top, rc.right - rc.left,
                      rc.bottom - rc.top, dialog, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                      GetModuleHandleW(nullptr), nullptr);
  SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(box.font), FALSE);
  return child;
}

bool AddText(HWND dialog, const Box& box, const Layout& layout) {
  return CreateChild(box, dialog, u"STATIC", box.text.c_str(),
                     WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, layout.text,
                     kTextId) != nullptr;
}

// The buttons, right-aligned in the band; false if one could not be made.
bool AddButtons(HWND dialog, Box& box, const Layout& layout) {
  const int n = static_cast<int>(box.buttons.size());
  HWND default_button = nullptr;
  for (int i = 0; i < n; ++i) {
    int bx = layout.client.cx - kStripPadding - (n - i) * kButtonWidth - (n - 1 - i) * kButtonGap;
    int by = layout.strip_top + kStripPadding;
    DWORD button_style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == 0 ? WS_GROUP : 0) |
                         (i == box.default_index ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    HWND b = CreateChild(box, dialog, u"BUTTON", box.buttons[i].caption, button_style,
                         {bx, by, bx + kButtonWidth, by + kButtonHeight}, box.buttons[i].id);
    if (!b) return false;
    if (i == box.default_index) default_button = b;
  }
  box.default_button = default_button;
  return true;
}

// As Windows does: the owner is told to leave any mode (WM_CANCELMODE), then disabled for the
// box's life, unless it already was; returns whether we disabled it. Whoever holds the capture
// (a button hot under the pointer) lets go too: input belongs to the box.
bool TakeInputFromOwner(HWND top) {
  if (top) SendMessageW(top, WM_CANCELMODE, 0, 0);
  if (GetCapture() && GetCapture() != top) SendMessageW(GetCapture(), WM_CANCELMODE, 0, 0);
  if (GetCapture()) ReleaseCapture();
  const bool disabled_owner = top && IsWindowEnabled(top);
  if (disabled_owner) EnableWindow(top, FALSE);
  return disabled_owner;
}

void Open(const Box& box, HWND dialog) {
  // Opened from the keyboard, the box shows its focus rectangle and underlines at once.
  if (winsys::services::LastInputWasKeyboard()) ShowKeyboardCues(dialog);
  ShowWindow(dialog, SW_SHOW);
  if (box.default_button) SetFocus(box.default_button);
  winsys::win_events::NotifyWinEvent(winsys::win_events::kSystemDialogStart, dialog);
  MessageBeep(box.type & MB_ICONMASK);  // the sound of its kind, as the system box makes
}

bool IsCopyKey(const MSG& msg) {
  return msg.message == WM_KEYDOWN && KeyDown(VK_CONTROL) &&
         (msg.wParam == 'C' || msg.wParam == VK_INSERT);
}

// The box's own loop, until it is answered or destroyed. A WM_QUIT ends it too, answered as
// Esc would be (or by the default button); its exit code is returned, to be posted again once
// the box is gone. Going idle after work, the box tells its owner, as a modal dialog does.
std::optional<WPARAM> RunModalLoop(Box& box, HWND dialog, HWND top) {
  MSG msg;
  bool idle_told = false;
  while (!box.done && IsWindow(dialog)) {
    if (!idle_told && top && !PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
      idle_told = true;
      SendMessageW(top, WM_ENTERIDLE, MSGF_DIALOGBOX, reinterpret_cast<LPARAM>(dialog));
      if (box.done || !IsWindow(dialog)) break;
    }
    if (!GetMessageW(&msg, nullptr, 0, 0)) {
      Finish(box, EscapeResult(box) ? EscapeResult(box) : box.buttons[box.default_index].id);
      return msg.wParam;
    }
    idle_told = false;  // a message to process: idle again once it is done
    const bool ours = msg.hwnd == dialog || IsChild(dialog, msg.hwnd);
    if (ours && IsCopyKey(msg)) {
      CopyToClipboard(box);
      continue;
    }
    if (!IsDialogMessageW(dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  return std::nullopt;
}

void Close(HWND dialog, HWND top, bool disabled_owner, std::optional<WPARAM> quit_code) {
  // Give activation back before the box goes, so it returns to the owner and nowhere else.
  if (disabled_owner) EnableWindow(top, TRUE);
  if (IsWindow(dialog))
    winsys::win_events::NotifyWinEvent(winsys::win_events::kSystemDialogEnd, dialog);
  if (top) SetActiveWindow(top);
  if (IsWindow(dialog)) DestroyWindow(dialog);
  if (quit_code) PostQuitMessage(static_cast<int>(*quit_code));
}

}  // namespace

LRESULT CALLBACK MessageBoxProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_NCCREATE) OnNcCreate(hwnd, lparam);
  auto it = Boxes().find(hwnd);
  if (it == Boxes().end()) return DefWindowProcW(hwnd, msg, wparam, lparam);
  Box& box = *it->second;
  switch (msg) {
    case WM_NCDESTROY:
      return OnNcDestroy(hwnd, wparam, lparam);
    case WM_PAINT:
      Paint(hwnd, box);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_COMMAND:
      return OnCommand(box, wparam);
    case WM_CLOSE:
      Finish(box, EscapeResult(box));
      return 0;
    case WM_CTLCOLORSTATIC:
      return OnCtlColorStatic(reinterpret_cast<HDC>(wparam));
    case WM_CTLCOLORBTN:
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    case WM_ACTIVATE:
      return OnActivate(hwnd, box, wparam, lparam);
    case DM_GETDEFID:
      return MAKELRESULT(box.buttons[box.default_index].id, DC_HASDEFID);
    default:
      return DefWindowProcW(hwnd, msg, wparam, lparam);
  }
}

}  // namespace winsys::controls

using namespace winsys::controls;

int WINAPI MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  Box box = NewBox(text, caption, type);
  const MessageFont font;  // outlives the box's window
  box.font = font.Handle();
  HWND top = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  Layout layout = Measure(box, work);
  box.strip_top = layout.strip_top;
  box.icon_rc = layout.icon;

  HWND dialog = CreateBoxWindow(box, layout, top, work);
  if (!dialog) return 0;
  DisableCloseWithoutAnswer(box, dialog);
  // A box short of its text or a button could not be read or answered: none is shown, and the
  // caller hears why.
  if (!AddText(dialog, box, layout) || !AddButtons(dialog, box, layout)) {
    DWORD error = GetLastError();
    DestroyWindow(dialog);
    SetLastError(error);
    return 0;
  }

  const bool disabled_owner = TakeInputFromOwner(top);
  Open(box, dialog);
  std::optional<WPARAM> quit_code = RunModalLoop(box, dialog, top);
  if (!box.done) box.result = EscapeResult(box) ? EscapeResult(box) : IDOK;  // destroyed by others
  Close(dialog, top, disabled_owner, quit_code);
  return box.result;
}
