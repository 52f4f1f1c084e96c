// Starts a program with a chosen show state, as a shell shortcut or the task manager would, and
// hands back its exit code. `start` cannot pass every state (7, minimised without activation,
// for one), so the show-state tests go through this.
//
// Usage: launcher SHOW-STATE PROGRAM [ARGUMENT...]
// Exit code: the program's, or 120 when the launcher itself fails (the reason goes to stderr).
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

constexpr int kLauncherFailed = 120;

// Quotes one argument so that the C run time's command-line parser gives it back unchanged.
std::wstring Quote(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
    return argument;
  }
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote itself escaped.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

int Fail(const wchar_t* what) {
  std::fwprintf(stderr, L"launcher: %ls failed, error %lu\n", what, GetLastError());
  return kLauncherFailed;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  wchar_t* end = nullptr;
  long show_state = argc >= 3 ? std::wcstol(argv[1], &end, 10) : -1;
  if (argc < 3 || end == argv[1] || *end != 0 || show_state < 0 || show_state > 11) {
    std::fwprintf(stderr, L"usage: launcher SHOW-STATE(0-11) PROGRAM [ARGUMENT...]\n");
    return kLauncherFailed;
  }

  std::wstring command_line;
  for (int i = 2; i < argc; ++i) {
    if (i > 2) command_line += L' ';
    command_line += Quote(argv[i]);
  }

  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(show_state);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(argv[2], command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return Fail(L"CreateProcessW");
  }
  CloseHandle(process.hThread);
  DWORD exit_code = 0;
  bool waited = WaitForSingleObject(process.hProcess, INFINITE) == WAIT_OBJECT_0 &&
                GetExitCodeProcess(process.hProcess, &exit_code);
  CloseHandle(process.hProcess);
  if (!waited) return Fail(L"waiting for the program");
  return static_cast<int>(exit_code);
}
