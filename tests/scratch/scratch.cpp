// A scratch program: one window with one child, painted by hand, and the usual message loop.
#include "winapi.h"

#include "screenshot.h"

namespace {

// Shows a frame window with a painted panel inside and, when asked, saves a screenshot and quits.
// wWinMain registers both classes and creates the frame, whose WM_CREATE creates the panel and
// starts the timer if g_screenshot is set. The timer saves the picture and posts WM_CLOSE; the
// default handling destroys the window, and WM_DESTROY posts the quit message that ends the loop.
constexpr UINT_PTR kShotTimer = 1;
LPCWSTR const kFrameClass = AsWide(u"ScratchFrame");
LPCWSTR const kPanelClass = AsWide(u"ScratchPanel");
// Points into the command line of wWinMain and owns nothing.
const WCHAR* g_screenshot = nullptr;

void OnPaintFrame(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  RECT band;
  GetClientRect(hwnd, &band);
  band.bottom = band.top + 24;
  HBRUSH brush = CreateSolidBrush(RGB(255, 210, 80));
  FillRect(hdc, &band, brush);
  DeleteObject(brush);
  SetBkMode(hdc, TRANSPARENT);
  const char16_t text[] = u"Hello from the scratch program";
  // The length leaves out the terminating zero: 31 array elements, 30 characters.
  TextOutW(hdc, 8, 4, AsWide(text), static_cast<int>(sizeof text / sizeof text[0]) - 1);
  EndPaint(hwnd, &ps);
}

void OnPaintPanel(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  RECT rc;
  GetClientRect(hwnd, &rc);
  // This is 0x28A05A, the colour scratch_test.cpp searches for in the screenshot.
  HBRUSH brush = CreateSolidBrush(RGB(40, 160, 90));
  FillRect(hdc, &rc, brush);
  DeleteObject(brush);
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK FrameProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case WM_CREATE:
      CreateWindowExW(WS_EX_CLIENTEDGE, kPanelClass, nullptr, WS_CHILD | WS_VISIBLE, 20, 40, 200,
                      100, hwnd, reinterpret_cast<HMENU>(100), GetModuleHandleW(nullptr), nullptr);
      if (g_screenshot) SetTimer(hwnd, kShotTimer, 50, nullptr);
      return 0;
    case WM_PAINT:
      OnPaintFrame(hwnd);
      return 0;
    case WM_TIMER:
      if (wparam == kShotTimer) {
        // A timer repeats until killed, so it is stopped before the one screenshot is taken.
        KillTimer(hwnd, kShotTimer);
        SaveScreenshot(g_screenshot);
        PostMessageW(hwnd, WM_CLOSE, 0, 0);
      }
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wparam, lparam);
  }
}

LRESULT CALLBACK PanelProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_PAINT) {
    OnPaintPanel(hwnd);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

bool Register(HINSTANCE instance, LPCWSTR name, WNDPROC proc, int background) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // System colours are passed as index plus one, so that index 0 is not taken for a null brush.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(background + 1));
  wc.lpszClassName = name;
  return RegisterClassExW(&wc) != 0;
}

}  // namespace

// The command line names the screenshot to write; without it the window stays until closed.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR command_line, int show) {
  // Set before the window is created, because WM_CREATE reads it during CreateWindowExW.
  if (command_line && command_line[0]) g_screenshot = command_line;
  if (!Register(instance, kFrameClass, FrameProc, COLOR_WINDOW) ||
      !Register(instance, kPanelClass, PanelProc, COLOR_BTNFACE)) {
    return 1;
  }
  HWND hwnd =
      CreateWindowExW(0, kFrameClass, AsWide(u"Scratch"), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                      CW_USEDEFAULT, 400, 240, nullptr, nullptr, instance, nullptr);
  if (!hwnd) return 1;
  ShowWindow(hwnd, show);
  UpdateWindow(hwnd);
  MSG msg;
  // GetMessageW returns 0 for WM_QUIT and -1 on an error; both end the loop.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}
