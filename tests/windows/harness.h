// What the Windows tests need to drive the Windows build's programs from Linux: child processes
// with bounded waits, a private X server with a window manager, and the shared Wine prefix.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace wintest {

using std::chrono::milliseconds;

// Where the Windows build and the Wine state live; set by tests/windows/CMakeLists.txt.
struct Paths {
  static std::string WindowsBuild();  // build/windows of the source tree
  static std::string WineState();     // build/windows-wine: the prefix, its lock, output
  static std::string Scripts();       // tests/windows (wine-prefix.sh)
  static std::string Output();        // WineState()/output: screenshots and such, made on demand
};

bool FileExists(const std::string& path);
// The full path of `program` on PATH, or an empty string.
std::string FindProgram(const std::string& program);
// The programs of `programs` that are not on PATH, space-separated; empty if all are there.
std::string MissingPrograms(const std::vector<std::string>& programs);
std::string ReadFile(const std::string& path);

// A Linux path as Wine's Z: drive names it.
std::string WinePath(const std::string& unix_path);

using Environment = std::map<std::string, std::string>;

// A child process in a process group of its own; the destructor ends the group if it still runs.
class Process {
 public:
  // Starts `argv` (looked up on PATH) with this process's environment plus `environment`.
  // stdout and stderr go to `output_file` when given, otherwise to /dev/null.
  Process(const std::vector<std::string>& argv, const Environment& environment = {},
          const std::string& output_file = {});
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // The exit code once the process has ended within `timeout`, nullopt if it is still running.
  // A process ended by a signal reports 128 + the signal's number.
  std::optional<int> WaitFor(milliseconds timeout);
  bool Running();
  void Kill();
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::optional<int> exit_code_;
};

struct CommandResult {
  int exit_code = -1;  // -1: did not end within the timeout (and was killed)
  std::string output;  // stdout and stderr together
};
CommandResult RunCommand(const std::vector<std::string>& argv, const Environment& environment = {},
                         milliseconds timeout = milliseconds(30000));

// Polls `condition` every 50 ms until it holds or `timeout` has passed; returns its last value.
bool WaitUntil(const std::function<bool()>& condition, milliseconds timeout);

// A private X server (Xvfb, display number chosen by the server) with openbox managing it:
// without a window manager Wine draws no frame and show states have no visible effect.
class XSession {
 public:
  XSession();  // throws std::runtime_error with the reason when either cannot start
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  const std::string& display() const { return display_; }
  Environment environment() const { return {{"DISPLAY", display_}}; }

  // Runs an X client (xdotool, xprop, wmctrl, import) against this display.
  CommandResult X(const std::vector<std::string>& argv, milliseconds timeout = milliseconds(10000));

  // The X windows whose title is exactly `title` (mapped or not).
  std::vector<std::string> WindowsNamed(const std::string& title);
  // Waits for exactly one window named `title`; returns its id or an empty string.
  std::string WaitForWindow(const std::string& title, milliseconds timeout);
  // Waits for exactly one window named `title` that the window manager manages (it has a
  // WM_STATE) and that has kept its id for `steady`: Wine may replace a window's X window
  // while it settles. Returns its id or an empty string.
  std::string WaitForSettledWindow(const std::string& title, milliseconds timeout,
                                   milliseconds steady = milliseconds(300));
  // The window's WM_STATE ("Normal", "Iconic", "Withdrawn" or "" when not set) and the atoms
  // of its _NET_WM_STATE, as xprop prints them.
  std::string WmState(const std::string& window);
  std::string NetWmState(const std::string& window);
  // The window's position on the screen and its size, as xwininfo reports them.
  struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
  };
  std::optional<Geometry> GeometryOf(const std::string& window);
  // Saves the whole screen as a PNG.
  void Screenshot(const std::string& png_path);
  // The pixels of one window as they are on the screen (for Wine's framed windows, the client
  // area); throws when they cannot be read.
  struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;  // row by row, three bytes a pixel
    const unsigned char* At(int x, int y) const {
      return rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
    }
  };
  Image Capture(const std::string& window);
  // The screen's pixels in `area` (3 bytes a pixel, RGB, rows top down); empty on failure.
  std::string Pixels(const Geometry& area);
  // Sends `window` a _NET_WM_PING, as a window manager does, and waits up to `timeout` for its
  // answer: the window's program has read every X event that came before it. False without one.
  bool Ping(const std::string& window, milliseconds timeout);
  // The window that has the keyboard focus, as xdotool names it; empty when there is none.
  std::string FocusWindow();
  // The window the window manager calls active (_NET_ACTIVE_WINDOW); empty when there is none.
  std::string ActiveWindow();

 private:
  void StopServer();
  // What import writes of `source` (its arguments saying what to read) in `format` at 8 bits a
  // channel; throws with import's output when it fails.
  std::string Import(const std::vector<std::string>& source, const std::string& format);

  // The server is started by hand, not as a Process: it hands over its display number on an
  // inherited descriptor.
  pid_t server_pid_ = -1;
  std::unique_ptr<Process> window_manager_;
  std::string display_;
};

// Holds the Wine prefix for one test, across processes: every build tree's tests share the
// prefix and so its wine server, which must not serve two X displays at once.
class WineLock {
 public:
  // Waits up to `timeout` for the lock; throws when another test holds it longer.
  explicit WineLock(milliseconds timeout = milliseconds(240000));
  ~WineLock();
  WineLock(const WineLock&) = delete;
  WineLock& operator=(const WineLock&) = delete;

 private:
  int fd_ = -1;
};

// The 32-bit Wine prefix that every Windows test shares, created once (under a lock, so tests
// that start together wait for the first to finish it) with the font links set for Japanese.
class Wine {
 public:
  // Empty when Wine can run here, otherwise why not (for a skip message).
  static std::string Unavailable();
  // Creates the prefix when it is missing; throws with the script's output on failure.
  static void EnsurePrefix();
  // The environment of a Wine process on `session`'s display.
  static Environment For(const XSession& session);
  // Ends the prefix's wine server and everything it runs, so that the next test starts clean.
  static void Shutdown();
};

// One test's hold on Wine: the shared prefix's lock, the prefix made ready and a private X
// server; ending it ends the wine server and everything it runs, then the X server, then the
// lock, so that the next test starts clean.
class WineSession {
 public:
  WineSession();  // throws with the reason when the lock, the prefix or the server fails
  ~WineSession();
  WineSession(const WineSession&) = delete;
  WineSession& operator=(const WineSession&) = delete;

  XSession& x() { return *session_; }

 private:
  WineLock lock_;
  std::unique_ptr<XSession> session_;
};

// The Windows build of the program itself.
std::string ProgramExe();
// Why `exe` is not there, with how to build it, for a skip message; empty when it is.
std::string MissingWindowsBuild(const std::string& exe);
// Why a test cannot run `exe` under Wine here, for a skip message; empty when it can.
std::string CannotRunUnderWine(const std::string& exe);

}  // namespace wintest
