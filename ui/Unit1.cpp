#include "ui/Unit1.h"

TForm1* Form1 = nullptr;

BOOL CALLBACK EnumChildProc(HWND hwnd, LPARAM lparam) {
  TWndInfo* info = reinterpret_cast<TWndInfo*>(lparam);
  if (HandleToULong(hwnd) != HandleToULong(info->hWindow)) return TRUE;
  ULONG times_ten = HandleToULong(info->hWindow) * 10u;  // wraps modulo 2^32
  info->hWindow = static_cast<HWND>(ULongToHandle(times_ten));
  info->Title = u"コールバック関数の戻り値";
  return FALSE;
}

TForm1::TForm1(forms::TComponent* Owner) : forms::TForm(Owner) {
  ReadForm(this);
}

void TForm1::Button1Click([[maybe_unused]] forms::TObject* Sender) {
  // Both texts are released by their own destructors, on every way out, an exception included.
  TWndInfo WndInfo{.hWindow = Edit1->Handle()};  // its Title starts empty
  EnumChildWindows(Handle(), EnumChildProc, reinterpret_cast<LPARAM>(&WndInfo));
  if (HandleToULong(Edit1->Handle()) == HandleToULong(WndInfo.hWindow) / 10u) {
    const std::u16string Message = u"同じ値です\r\n" + WndInfo.Title;
    MessageBoxW(Handle(), AsWide(Message), AsWide(u"テスト結果"), MB_OK);
  }
}
