// The process entry on Linux: hands over to the program's wWinMain the way a Windows C run time
// does, with the command line after the program's name and the starter's show state. The two
// questions a Linux user asks any program, --help and --version, are answered here and end the
// process before the program starts, so no window and no display is ever opened for them.
#include <errno.h>
#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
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

constexpr char kHelp[] =
    "Usage: %s [--help | --version]\n"
    "Shows the program's window on the Wayland compositor that WAYLAND_DISPLAY names, else on\n"
    "the X display that DISPLAY names.\n"
    "\n"
    "Options:\n"
    "  -h, --help  print this help and exit\n"
    "  --version   print the version and exit\n"
    "\n"
    "Environment:\n"
    "  WAYLAND_DISPLAY  the Wayland compositor to show the window on\n"
    "  DISPLAY          the X display to show the window on\n"
    "  WINSYS_DISPLAY   wayland, x11, or headless: an in-memory desktop that nobody sees\n"
    "  WINSYS_SCREEN    the in-memory desktop's size, WIDTHxHEIGHT (1280x1024)\n"
    "  WINSYS_SCALE     device pixels per pixel, 1 to 8 (else the desktop's scale)\n"
    "  SW_SHOW_STATE    how the window is first shown, a ShowWindow number (3 maximised)\n";

// Only before "--", which hands everything after it to the program untouched.
bool Asked(int argc, char** argv, std::initializer_list<const char*> names) {
  for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    for (const char* name : names) {
      if (std::strcmp(argv[i], name) == 0) return true;
    }
  }
  return false;
}

// A reply that did not reach its reader (a full disk, a closed pipe) is a failure, as for any
// command-line tool.
int Replied() {
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // The text stack's threads (fontconfig is loaded in one) allocate a little and then sleep or
  // end; each would keep a malloc arena of its own, and the pages it freed stay resident in it.
  // One arena for the process: those threads allocate rarely, so nothing waits on its lock.
  mallopt(M_ARENA_MAX, 1);
  if (Asked(argc, argv, {"--help", "-h"})) {
    std::printf(kHelp, program_invocation_short_name);
    return Replied();
  }
  if (Asked(argc, argv, {"--version"})) {
    std::printf("%s %s\nCopyright the enumcheck authors. MIT licence.\n",
                program_invocation_short_name, ENUMCHECK_VERSION);
    return Replied();
  }
  std::u16string line = CommandLine(argc, argv);
  STARTUPINFOW info{};
  info.cb = sizeof info;
  GetStartupInfoW(&info);
  int show = (info.dwFlags & STARTF_USESHOWWINDOW) ? info.wShowWindow : SW_SHOWDEFAULT;
  return wWinMain(GetModuleHandleW(nullptr), nullptr, AsWide(line.data()), show);
}
