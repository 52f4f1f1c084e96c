#include "ui/Unit1.h"

#include <utility>

TForm1* Form1 = nullptr;

namespace {

// Runs its clean-up on every way out of a scope, an exception included.
template <class F>
class ScopeGuard {
 public:
  explicit ScopeGuard(F clean_up) : clean_up_(std::move(clean_up)) {}
  ~ScopeGuard() { clean_up_(); }
  ScopeGuard(const ScopeGuard&) = delete;
  ScopeGuard& operator=(const ScopeGuard&) = delete;

 private:
  F clean_up_;
};

}  // namespace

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
  TWndInfo WndInfo;
  std::u16string Message;
  ScopeGuard release([&] {
    std::u16string().swap(WndInfo.Title);
    std::u16string().swap(Message);
  });

  WndInfo.hWindow = Edit1->Handle();
  WndInfo.Title = u"";
  EnumChildWindows(Handle(), EnumChildProc, reinterpret_cast<LPARAM>(&WndInfo));
  if (HandleToULong(Edit1->Handle()) == HandleToULong(WndInfo.hWindow) / 10u) {
    Message = std::u16string(u"同じ値です") + u"\r\n" + WndInfo.Title;
    MessageBoxW(Handle(), AsWide(Message), AsWide(u"テスト結果"), MB_OK);
  }
}
