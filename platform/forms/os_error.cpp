/*
 * Turns a Windows error code into readable text and throws it as EOSError together with the failed
 * action and the code.
 */
#include "forms/os_error.h"

#include "forms/exceptions.h"

namespace forms {
namespace {

std::u16string Decimal(DWORD value) {
  std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

}  // namespace

std::u16string SysErrorMessage(DWORD code) {
  WCHAR buffer[512] = {};
  // Inserts are ignored because no arguments are passed for them. On failure the length is 0,
  // which leads to the generic text below.
  DWORD length =
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                     buffer, static_cast<DWORD>(sizeof buffer / sizeof buffer[0]), nullptr);
  std::u16string text(AsUtf16(buffer), length);
  while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r' || text.back() == u' ')) {
    text.pop_back();
  }
  if (text.empty()) text = u"Unknown system error.";
  return text;
}

void ThrowLastError(const std::u16string& what) {
  // Read first, because the FormatMessageW call in SysErrorMessage may overwrite the last error.
  DWORD code = GetLastError();
  std::u16string message = SysErrorMessage(code);
  // SysErrorMessage never returns an empty string, so back() is valid.
  if (message.back() == u'.') message.pop_back();  // the code follows in parentheses
  throw EOSError(what + u": " + message + u" (error " + Decimal(code) + u")", code);
}

}  // namespace forms
