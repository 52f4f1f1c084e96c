// Painting a window of standard controls, text measuring and a message box's whole life,
// all on the headless desktop.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdlib>
#include <string>

#include "core/testing.h"
#include "gdi/surface_dc.h"
#include "test_desktop.h"
#include "winapi.h"

namespace {

testsupport::TestDesktop* Desktop() {
  return testsupport::TestDesktop::Get();
}

HFONT FormFont() {
  static HFONT font =
      CreateFontW(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, AsWide(u"Tahoma"));
  return font;
}

HWND MakeChild(HWND parent, const char16_t* cls, const char16_t* text, DWORD style, int x, int y,
               int w, int h, DWORD ex_style = 0) {
  HWND hwnd = CreateWindowExW(ex_style, AsWide(cls), AsWide(text), WS_CHILD | WS_VISIBLE | style, x,
                              y, w, h, parent, nullptr, nullptr, nullptr);
  SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(FormFont()), FALSE);
  return hwnd;
}

// The program's window: a button, an edit box with Japanese text and a label.
HWND MakeForm(HWND* edit_box = nullptr) {
  winsys::testing::Reset();
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = DefWindowProcW;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = AsWide(u"BenchForm");
  RegisterClassExW(&wc);
  HWND form = CreateWindowExW(0, AsWide(u"BenchForm"), AsWide(u"Form1"),
                              WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 100, 100, 320,
                              160, nullptr, nullptr, nullptr, nullptr);
  MakeChild(form, u"BUTTON", u"Button1", WS_TABSTOP | BS_DEFPUSHBUTTON, 20, 20, 75, 25);
  HWND edit = MakeChild(form, u"EDIT", u"エディット", WS_TABSTOP | ES_AUTOHSCROLL, 110, 22, 121, 21,
                        WS_EX_CLIENTEDGE);
  MakeChild(form, u"STATIC", u"パネル", SS_CENTER, 20, 60, 200, 40);
  if (edit_box) *edit_box = edit;
  SetFocus(edit);
  SendMessageW(edit, EM_SETSEL, 1, 4);
  Desktop()->RunUntilIdle();
  return form;
}

void BM_PaintForm(benchmark::State& state) {
  HWND form = MakeForm();
  for (auto _ : state) {
    InvalidateRect(form, nullptr, TRUE);
    for (HWND c = GetWindow(form, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
      InvalidateRect(c, nullptr, TRUE);
    Desktop()->RunUntilIdle();
  }
  DestroyWindow(form);
}
BENCHMARK(BM_PaintForm)->Unit(benchmark::kMicrosecond);

void BM_MessageBoxOpenAndClose(benchmark::State& state) {
  HWND form = MakeForm();
  for (auto _ : state) {
    Desktop()->WhenIdle([] { Desktop()->PressKey(VK_RETURN); });
    benchmark::DoNotOptimize(MessageBoxW(form, AsWide(u"同じ値です\r\nコールバック関数の戻り値"),
                                         AsWide(u"Form1"), MB_OK));
  }
  DestroyWindow(form);
}
BENCHMARK(BM_MessageBoxOpenAndClose)->Unit(benchmark::kMicrosecond);

void BM_DrawTextCalcRect(benchmark::State& state) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  HDC hdc = winsys::gdi::CreateSurfaceDC(surface, 0, 0, nullptr);
  SelectObject(hdc, FormFont());
  for (auto _ : state) {
    RECT rc{0, 0, 400, 0};
    benchmark::DoNotOptimize(DrawTextW(hdc, AsWide(u"同じ値です\r\nコールバック関数の戻り値"), -1,
                                       &rc, DT_CALCRECT | DT_WORDBREAK));
  }
  winsys::gdi::DestroySurfaceDC(hdc);
  cairo_surface_destroy(surface);
}
BENCHMARK(BM_DrawTextCalcRect)->Unit(benchmark::kMicrosecond);

// Fonts are opened once per LOGFONTW: making another HFONT of a known one is cheap.
void BM_CreateKnownFont(benchmark::State& state) {
  FormFont();
  for (auto _ : state) {
    HFONT f = CreateFontW(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                          AsWide(u"Tahoma"));
    DeleteObject(f);
  }
}
BENCHMARK(BM_CreateKnownFont);

// Pasting a full-length text (the edit box's default limit, 32,767 characters) into the program's
// edit box, and the repaint that shows it: what a user waits for after Ctrl+V. Argument 0: Latin
// words; 1: Japanese and Latin words in turn (a script change every few characters).
void BM_PasteFullLength(benchmark::State& state) {
  HWND edit = nullptr;
  HWND form = MakeForm(&edit);
  std::u16string text;
  const char16_t* words = state.range(0) ? u"エディット text 0123 " : u"lorem ipsum dolor 0123 ";
  while (text.size() < 32767) text += words;
  text.resize(32767);
  SetWindowTextW(edit, AsWide(text));
  SendMessageW(edit, EM_SETSEL, 0, -1);
  SendMessageW(edit, WM_COPY, 0, 0);
  for (auto _ : state) {
    state.PauseTiming();
    SetWindowTextW(edit, AsWide(u""));
    Desktop()->RunUntilIdle();
    state.ResumeTiming();
    SendMessageW(edit, WM_PASTE, 0, 0);
    Desktop()->RunUntilIdle();
  }
  if (GetWindowTextLengthW(edit) != 32767) state.SkipWithError("the paste did not arrive whole");
  DestroyWindow(form);
}
BENCHMARK(BM_PasteFullLength)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same paste over a full-length text of other words, selected with Ctrl+A (the caret, and the
// view, at its end): the old text's scroll is carried over exactly, which walks both texts.
void BM_PasteOverFullLength(benchmark::State& state) {
  HWND edit = nullptr;
  HWND form = MakeForm(&edit);
  auto full = [](const char16_t* words) {
    std::u16string text;
    while (text.size() < 32767) text += words;
    text.resize(32767);
    return text;
  };
  const bool mixed = state.range(0) != 0;
  const std::u16string pasted = full(mixed ? u"エディット text 0123 " : u"lorem ipsum dolor 0123 ");
  const std::u16string before =
      full(mixed ? u"テキスト words 4567 " : u"sit amet consectetur 4567 ");
  SetWindowTextW(edit, AsWide(pasted));
  SendMessageW(edit, EM_SETSEL, 0, -1);
  SendMessageW(edit, WM_COPY, 0, 0);
  for (auto _ : state) {
    state.PauseTiming();
    SetWindowTextW(edit, AsWide(before));
    SendMessageW(edit, EM_SETSEL, 0, -1);
    Desktop()->RunUntilIdle();
    state.ResumeTiming();
    SendMessageW(edit, WM_PASTE, 0, 0);
    Desktop()->RunUntilIdle();
  }
  if (GetWindowTextLengthW(edit) != 32767) state.SkipWithError("the paste did not arrive whole");
  DestroyWindow(form);
}
BENCHMARK(BM_PasteOverFullLength)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("WINSYS_DISPLAY", "headless", 1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
