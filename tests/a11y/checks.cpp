// A plain program on our window system with what the form does not have: a check box and a
// three-state one, in a window of their own, the keyboard's ordinary dialog navigation between
// them.
#include "winapi.h"

namespace {

LPCWSTR const kFrameClass = AsWide(u"ChecksFrame");

LRESULT CALLBACK FrameProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case WM_CREATE:
      CreateWindowExW(0, AsWide(u"BUTTON"), AsWide(u"Check1"),
                      WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 20, 20, 120, 20, hwnd,
                      reinterpret_cast<HMENU>(101), GetModuleHandleW(nullptr), nullptr);
      CreateWindowExW(0, AsWide(u"BUTTON"), AsWide(u"Check2"),
                      WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTO3STATE, 20, 50, 120, 20, hwnd,
                      reinterpret_cast<HMENU>(102), GetModuleHandleW(nullptr), nullptr);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wparam, lparam);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int show) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = FrameProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  wc.lpszClassName = kFrameClass;
  if (!RegisterClassExW(&wc)) return 1;
  HWND hwnd = CreateWindowExW(0, kFrameClass, AsWide(u"Checks"), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                              CW_USEDEFAULT, 240, 140, nullptr, nullptr, instance, nullptr);
  if (!hwnd) return 1;
  ShowWindow(hwnd, show);
  SetFocus(GetDlgItem(hwnd, 101));
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (IsDialogMessageW(hwnd, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}
