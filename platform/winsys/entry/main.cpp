// The process entry on Linux: hands over to the program's wWinMain the way a Windows C run time
// does, with the command line after the program's name and the starter's show state.
#include <string>

#include "utf.h"
#include "winapi.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR command_line, int show);

namespace {

// Arguments joined with spaces, quoted where they contain blanks, as a command line reads.
std::u16string CommandLine(int argc, char** argv) {
  std::u16string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += u' ';
    std::u16string arg = utf::Utf8ToUtf16(argv[i]);
    bool quote = arg.empty() || arg.find_first_of(u" \t") != std::u16string::npos;
    if (quote) line += u'"';
    line += arg;
    if (quote) line += u'"';
  }
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  std::u16string line = CommandLine(argc, argv);
  STARTUPINFOW info{};
  info.cb = sizeof info;
  GetStartupInfoW(&info);
  int show = (info.dwFlags & STARTF_USESHOWWINDOW) ? info.wShowWindow : SW_SHOWDEFAULT;
  return wWinMain(GetModuleHandleW(nullptr), nullptr, AsWide(line.data()), show);
}
