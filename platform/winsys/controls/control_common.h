// What the standard controls share: per-window state, notifications, fonts and keyboard cues.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "winapi.h"

namespace winsys::controls {

// Each control keeps its state in a struct of its own, found by window handle. (GWLP_USERDATA
// stays free for the program, which may also subclass the control through GWLP_WNDPROC.)
template <typename State>
class StateMap {
 public:
  State* Find(HWND hwnd) const {
    auto it = states_.find(hwnd);
    return it == states_.end() ? nullptr : it->second.get();
  }
  State* Create(HWND hwnd) { return (states_[hwnd] = std::make_unique<State>()).get(); }
  void Destroy(HWND hwnd) { states_.erase(hwnd); }

 private:
  std::unordered_map<HWND, std::unique_ptr<State>> states_;
};

// WM_COMMAND with `code` from `hwnd` to its parent.
inline void NotifyParent(HWND hwnd, WORD code) {
  SendMessageW(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(hwnd)), code),
               reinterpret_cast<LPARAM>(hwnd));
}

// The font a control draws with: the one given by WM_SETFONT, else the default GUI font.
inline HFONT FontOrDefault(HFONT font) {
  return font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

inline bool KeyDown(int virtual_key) {
  return (GetKeyState(virtual_key) & 0x8000) != 0;
}

inline std::u16string WindowText(HWND hwnd) {
  int n = GetWindowTextLengthW(hwnd);
  std::u16string text(static_cast<size_t>(n) + 1, u'\0');
  n = GetWindowTextW(hwnd, AsWide(text.data()), n + 1);
  text.resize(static_cast<size_t>(n > 0 ? n : 0));
  return text;
}

inline bool StyleHas(HWND hwnd, LONG bits) {
  return (GetWindowLongW(hwnd, GWL_STYLE) & bits) != 0;
}

// Keyboard cues: mnemonic underlines and focus rectangles stay hidden in a window until the user
// works it with the keyboard (Alt, Tab, arrows); then WM_UPDATEUISTATE tells each control under
// it to show them.
void ShowKeyboardCues(HWND top_level);
inline bool ShowsCues(WPARAM update_ui_state) {
  return LOWORD(update_ui_state) == UIS_CLEAR &&
         (HIWORD(update_ui_state) & (UISF_HIDEACCEL | UISF_HIDEFOCUS));
}

// Window procedures of the system classes.
LRESULT CALLBACK ButtonProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK StaticProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK MessageBoxProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

// True if `hwnd` is one of our push buttons (for default-button bookkeeping).
bool IsPushButton(HWND hwnd);

// The message box is a dialog, and reports the dialog class as its own.
constexpr const char16_t* kMessageBoxClass = u"#32770";

}  // namespace winsys::controls
