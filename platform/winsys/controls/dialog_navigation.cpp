// Keyboard navigation inside a top-level window: Tab order, Enter and Esc, mnemonics.
#include <cwctype>
#include <vector>

#include "controls/control_common.h"

namespace winsys::controls {
namespace {

void SendToTree(HWND hwnd, UINT msg, WPARAM wparam) {
  for (HWND child = GetWindow(hwnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    SendMessageW(child, msg, wparam, 0);
    SendToTree(child, msg, wparam);
  }
}

bool Usable(HWND hwnd) {
  return IsWindowVisible(hwnd) && IsWindowEnabled(hwnd);
}

// Every visible, enabled control under `parent` in z-order, looking inside control parents
// (which are containers, not stops themselves).
void CollectControls(HWND parent, std::vector<HWND>& out) {
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!Usable(child)) continue;
    if (GetWindowLongW(child, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) {
      CollectControls(child, out);
    } else {
      out.push_back(child);
    }
  }
}

UINT DlgCode(HWND hwnd, const MSG* msg) {
  return static_cast<UINT>(
      SendMessageW(hwnd, WM_GETDLGCODE, msg ? msg->wParam : 0, reinterpret_cast<LPARAM>(msg)));
}

// The dialog's own default: the DM_GETDEFID answer, IDOK without one.
int DefaultId(HWND dialog) {
  LRESULT def = SendMessageW(dialog, DM_GETDEFID, 0, 0);
  return HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
}

// The push button that wears the default style now, if any.
HWND CurrentDefault(HWND dialog) {
  std::vector<HWND> controls;
  CollectControls(dialog, controls);
  for (HWND c : controls)
    if (DlgCode(c, nullptr) & DLGC_DEFPUSHBUTTON) return c;
  return nullptr;
}

void SetDefaultStyle(HWND button, bool is_default) {
  SendMessageW(button, BM_SETSTYLE, is_default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

// A push button that gets the focus from the dialog manager becomes the default push button;
// leaving the push buttons gives the default back to the dialog's own.
void MoveDefault(HWND dialog, HWND control) {
  HWND current = CurrentDefault(dialog);
  HWND wanted = nullptr;
  if (DlgCode(control, nullptr) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
    wanted = control;
  } else {
    HWND own = GetDlgItem(dialog, DefaultId(dialog));
    if (own && (DlgCode(own, nullptr) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) wanted = own;
  }
  if (!wanted || wanted == current) return;
  if (current) SetDefaultStyle(current, false);
  SetDefaultStyle(wanted, true);
}

// Moves the focus as the dialog manager does: the default push button follows it, and an edit
// that gets it by keyboard selects all.
void FocusByKeyboard(HWND dialog, HWND control) {
  MoveDefault(dialog, control);
  SetFocus(control);
  if (DlgCode(control, nullptr) & DLGC_HASSETSEL) SendMessageW(control, EM_SETSEL, 0, -1);
}

// Enter chooses the default push button: the focused one if it is the default, else the
// dialog's DM_GETDEFID, else IDOK. A focused button that is not the default is not clicked.
void PressEnter(HWND dialog, HWND focus) {
  int id = DefaultId(dialog);
  if (focus && (DlgCode(focus, nullptr) & DLGC_DEFPUSHBUTTON)) id = GetDlgCtrlID(focus);
  HWND button = GetDlgItem(dialog, id);
  if (button && !IsWindowEnabled(button)) return;
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

char16_t Fold(char16_t c) {
  return static_cast<char16_t>(std::towlower(static_cast<wint_t>(c)));
}

// The character after a single '&' in a caption, 0 if none.
char16_t Mnemonic(const std::u16string& text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != u'&') continue;
    if (text[i + 1] == u'&') {
      ++i;
      continue;
    }
    return Fold(text[i + 1]);
  }
  return 0;
}

bool PressMnemonic(HWND dialog, char16_t c) {
  if (c < 0x20) return false;
  std::vector<HWND> controls;
  CollectControls(dialog, controls);
  for (HWND control : controls) {
    if (DlgCode(control, nullptr) & DLGC_STATIC) continue;
    if (Mnemonic(WindowText(control)) != Fold(c)) continue;
    if (IsPushButton(control)) {
      SetFocus(control);
      SendMessageW(control, BM_CLICK, 0, 0);
    } else {
      FocusByKeyboard(dialog, control);
    }
    return true;
  }
  return false;
}

}  // namespace

void ShowKeyboardCues(HWND top_level) {
  if (top_level)
    SendToTree(top_level, WM_UPDATEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEACCEL | UISF_HIDEFOCUS));
}

}  // namespace winsys::controls

using namespace winsys::controls;

HWND WINAPI GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  if (!IsWindow(dialog)) return nullptr;
  std::vector<HWND> controls;
  CollectControls(dialog, controls);
  const int n = static_cast<int>(controls.size());
  if (n == 0) return nullptr;
  int at = -1;
  for (int i = 0; i < n; ++i)
    if (controls[i] == control) at = i;
  const int step = previous ? -1 : 1;
  int i = at >= 0 ? at : (previous ? 0 : n - 1);
  for (int k = 0; k < n; ++k) {
    i = (i + step + n) % n;
    if (GetWindowLongW(controls[i], GWL_STYLE) & WS_TABSTOP) return controls[i];
  }
  return at >= 0 ? control : nullptr;
}

BOOL WINAPI IsDialogMessageW(HWND dialog, LPMSG msg) {
  if (!msg || !dialog || !IsWindow(dialog)) return FALSE;
  if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
  const HWND target = msg->hwnd;
  switch (msg->message) {
    case WM_SYSKEYDOWN:
      if (msg->wParam == VK_MENU) ShowKeyboardCues(GetAncestor(dialog, GA_ROOT));
      break;
    case WM_KEYDOWN: {
      const UINT code = DlgCode(target, msg);
      if (code & DLGC_WANTALLKEYS) break;
      if (msg->wParam == VK_TAB ||
          (msg->wParam >= VK_LEFT && msg->wParam <= VK_DOWN && !(code & DLGC_WANTARROWS)))
        ShowKeyboardCues(GetAncestor(dialog, GA_ROOT));
      switch (msg->wParam) {
        case VK_TAB:
          if (code & DLGC_WANTTAB) break;
          if (HWND next = GetNextDlgTabItem(dialog, GetFocus(), KeyDown(VK_SHIFT)))
            FocusByKeyboard(dialog, next);
          return TRUE;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN:
          if (code & DLGC_WANTARROWS) break;
          if (HWND next = GetNextDlgTabItem(dialog, GetFocus(),
                                            msg->wParam == VK_LEFT || msg->wParam == VK_UP))
            FocusByKeyboard(dialog, next);
          return TRUE;
        case VK_RETURN:
          PressEnter(dialog, GetFocus());
          return TRUE;
        case VK_ESCAPE:
          SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                       reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
          return TRUE;
        default:
          break;
      }
      break;
    }
    case WM_CHAR: {
      const UINT code = DlgCode(target, msg);
      if (code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS)) break;
      if (PressMnemonic(dialog, static_cast<char16_t>(msg->wParam))) return TRUE;
      break;
    }
    case WM_SYSCHAR:
      if (PressMnemonic(dialog, static_cast<char16_t>(msg->wParam))) return TRUE;
      break;
    default:
      break;
  }
  TranslateMessage(msg);
  DispatchMessageW(msg);
  return TRUE;
}
