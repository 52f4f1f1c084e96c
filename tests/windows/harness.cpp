/*
 * Drives the Windows tests from Linux: it starts child programs, runs a private X server and
 * window manager, and guards the shared Wine prefix. Spawn starts the children; RunCommand wraps
 * one in a Process, bounds its wait and returns its output, and the XSession queries are mostly
 * such commands whose text is parsed. WaitUntil is the polling loop behind the waits for exits,
 * windows and the lock. In a WineSession the lock comes first, then the prefix, then the X server,
 * and teardown runs in reverse so that a wine server never outlives the lock.
 */
#include "harness.h"

#include <X11/Xlib.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

// POSIX leaves the declaration of environ to the program that uses it.
extern char** environ;

namespace wintest {

namespace {

using Clock = std::chrono::steady_clock;

// Reads errno, so call it straight after the failing call, before anything else can change it.
std::string Errno(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

// Builds the "NAME=value" list for a child. An inherited entry whose name is overridden is dropped
// rather than followed by a second one, because lookups in a list with duplicates may find the old
// value: with DISPLAY=:0 inherited and DISPLAY set to :7, the child gets just DISPLAY=:7.
std::vector<std::string> MergedEnvironment(const Environment& overrides) {
  std::vector<std::string> merged;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text = *entry;
    std::string name = text.substr(0, text.find('='));
    if (overrides.count(name) == 0) merged.push_back(text);
  }
  for (const auto& [name, value] : overrides) merged.push_back(name + "=" + value);
  return merged;
}

// The null-terminated array that the spawn call expects. The pointers lead into `strings`, which
// must outlive the result and stay unmodified while it is in use.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Starts argv[0] as the leader of a new process group and returns its pid. The caller owns the
// child: it has to reap it with waitpid, and can signal the whole group through the negated pid.
pid_t Spawn(std::vector<std::string> argv, const Environment& environment,
            const std::string& output_file, int displayfd_write_end = -1) {
  std::vector<std::string> env = MergedEnvironment(environment);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  const char* out = output_file.empty() ? "/dev/null" : output_file.c_str();
  posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // File actions run in the order added, so descriptor 1 is already open here. Sharing one open
  // file gives stdout and stderr a common offset, and neither overwrites the other's text.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // The copy on descriptor 3 loses the close-on-exec mark and reaches the program, while the
  // marked original closes at exec.
  if (displayfd_write_end >= 0) posix_spawn_file_actions_adddup2(&actions, displayfd_write_end, 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 means a new group whose id is the child's own pid, which kill(-pid) relies on.
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  // Both pointer arrays are temporaries that live until this full expression ends, which is long
  // enough for the call.
  int error = posix_spawnp(&pid, argv[0].c_str(), &actions, &attributes, Pointers(argv).data(),
                           Pointers(env).data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // posix_spawnp returns the error number instead of setting errno, hence strerror on `error` and
  // not Errno.
  if (error != 0) {
    throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(error));
  }
  return pid;
}

std::string Trim(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

std::string Paths::WindowsBuild() {
  return ENUMCHECK_WINDOWS_BUILD_DIR;
}
std::string Paths::WineState() {
  return ENUMCHECK_WINE_STATE_DIR;
}
std::string Paths::Scripts() {
  return ENUMCHECK_WINDOWS_SCRIPTS_DIR;
}
std::string Paths::Output() {
  std::string dir = WineState() + "/output";
  // mkdir makes a single level, so the parent comes first. On later calls both fail because the
  // directories exist, and the results are ignored for that reason.
  mkdir(WineState().c_str(), 0755);
  mkdir(dir.c_str(), 0755);
  return dir;
}

bool FileExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

std::string FindProgram(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty entry in PATH stands for the current directory.
    std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

std::string MissingPrograms(const std::vector<std::string>& programs) {
  std::string missing;
  for (const std::string& program : programs) {
    if (FindProgram(program).empty()) missing += (missing.empty() ? "" : " ") + program;
  }
  return missing;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

std::string WinePath(const std::string& unix_path) {
  std::string path = "Z:" + unix_path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

bool WaitUntil(const std::function<bool()>& condition, milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (true) {
    // The condition is tested before the clock, so a zero timeout still tests it once, which
    // Process::Running depends on, and there is one more test after the last sleep. The time the
    // condition itself takes comes on top of the timeout.
    if (condition()) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(milliseconds(50));
  }
}

// ---------------------------------------------------------------------------------------------

Process::Process(const std::vector<std::string>& argv, const Environment& environment,
                 const std::string& output_file)
    : pid_(Spawn(argv, environment, output_file)) {}

Process::~Process() {
  Kill();
}

std::optional<int> Process::WaitFor(milliseconds timeout) {
  // A child can be reaped just once, so the exit code is kept and later calls answer from it
  // without another waitpid.
  if (exit_code_) return exit_code_;
  WaitUntil(
      [this] {
        int status = 0;
        pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
          // A child ended by SIGKILL (9) gives 128 + 9 = 137, one ended by SIGTERM (15) gives 143.
          exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        } else if (done < 0) {
          exit_code_ = -1;  // not our child any more; nothing left to wait for
        }
        return exit_code_.has_value();
      },
      timeout);
  return exit_code_;
}

// A zero wait polls once. This also reaps a child that has just ended and stores its exit code.
bool Process::Running() {
  return !WaitFor(milliseconds(0)).has_value();
}

void Process::Kill() {
  // Running comes before any signal: once the child has been reaped its pid may belong to another
  // process, and the negated pid to another group.
  if (pid_ <= 0 || !Running()) return;
  kill(-pid_, SIGTERM);
  // The group has two seconds to end by itself before SIGKILL; the second wait reaps the child.
  if (!WaitFor(milliseconds(2000))) {
    kill(-pid_, SIGKILL);
    WaitFor(milliseconds(2000));
  }
}

CommandResult RunCommand(const std::vector<std::string>& argv, const Environment& environment,
                         milliseconds timeout) {
  char output_path[] = "/tmp/wintest-output-XXXXXX";
  int fd = mkstemp(output_path);
  if (fd < 0) throw std::runtime_error(Errno("mkstemp"));
  // Just the unique name is needed; the child opens the file again for its output.
  close(fd);
  CommandResult result;
  {
    // The inner scope ends the process before its output is read. After a timeout the destructor
    // kills it, so the file holds what was written up to then and the exit code stays -1.
    Process process(argv, environment, output_path);
    result.exit_code = process.WaitFor(timeout).value_or(-1);
  }
  result.output = ReadFile(output_path);
  unlink(output_path);
  return result;
}

// ---------------------------------------------------------------------------------------------

XSession::XSession() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error(Errno("pipe"));
  // Keep the write end off descriptor 3, where the server expects it: a dup2 onto itself would
  // leave it marked close-on-exec.
  if (fds[1] <= 3) {
    // Picks the lowest free descriptor from 10 up, keeping the close-on-exec mark.
    int moved = fcntl(fds[1], F_DUPFD_CLOEXEC, 10);
    close(fds[1]);
    fds[1] = moved;
  }
  pid_t server_pid = -1;
  try {
    server_pid = Spawn(
        {"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"},
        {}, {}, fds[1]);
  } catch (...) {
    close(fds[0]);
    close(fds[1]);
    throw;
  }
  // With our copy closed, the server holds the write end, so if it dies early, read reports end of
  // file and the loop stops without waiting out the deadline.
  close(fds[1]);
  server_pid_ = server_pid;
  // Read the display number the server chose; it writes it once it accepts connections.
  std::string number;
  pollfd ready = {fds[0], POLLIN, 0};
  auto deadline = Clock::now() + milliseconds(10000);
  // A read may return part of the number, so the text is gathered until its newline: "9" and then
  // "9\n" give display :99. The short poll lets the deadline be checked about every 100 ms.
  while (number.find('\n') == std::string::npos && Clock::now() < deadline) {
    if (poll(&ready, 1, 100) > 0) {
      char buffer[32];
      ssize_t n = read(fds[0], buffer, sizeof(buffer));
      if (n <= 0) break;
      number.append(buffer, static_cast<size_t>(n));
    }
  }
  close(fds[0]);
  if (number.find('\n') == std::string::npos) {
    // A constructor that throws gets no destructor call, so the server has to be stopped here by
    // hand.
    StopServer();
    throw std::runtime_error("Xvfb did not report a display within 10 s");
  }
  // Must be set before anything calls environment(), which passes it to the window manager and to
  // each X client.
  display_ = ":" + Trim(number);

  window_manager_ =
      std::make_unique<Process>(std::vector<std::string>{"openbox", "--sm-disable"}, environment());
  // openbox announces itself on the root window once it manages the screen.
  if (!WaitUntil(
          [this] {
            return X({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).output.find("window id") !=
                   std::string::npos;
          },
          milliseconds(10000))) {
    // The window manager is a client of the server, so it goes first, as in the destructor.
    window_manager_.reset();
    StopServer();
    throw std::runtime_error("openbox did not start managing " + display_ + " within 10 s");
  }
}

XSession::~XSession() {
  window_manager_.reset();
  StopServer();
}

void XSession::StopServer() {
  if (server_pid_ <= 0) return;
  kill(-server_pid_, SIGTERM);
  int status = 0;
  waitpid(server_pid_, &status, 0);
  // Makes a second call do nothing, so a reaped pid is not signalled again.
  server_pid_ = -1;
}

CommandResult XSession::X(const std::vector<std::string>& argv, milliseconds timeout) {
  return RunCommand(argv, environment(), timeout);
}

std::vector<std::string> XSession::WindowsNamed(const std::string& title) {
  // xdotool takes the name as a regular expression that may match anywhere in a title; the anchors
  // make it cover the whole title.
  CommandResult found = X({"xdotool", "search", "--name", "^" + title + "$"});
  std::vector<std::string> windows;
  std::stringstream lines(found.output);
  std::string line;
  while (std::getline(lines, line)) {
    // The output also carries stderr, so lines that are not purely digits are messages and not
    // window ids.
    if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) {
      windows.push_back(line);
    }
  }
  return windows;
}

std::string XSession::WaitForWindow(const std::string& title, milliseconds timeout) {
  std::string window;
  WaitUntil(
      [&] {
        std::vector<std::string> windows = WindowsNamed(title);
        // Two windows of the same title count as none, since there is no telling which one is
        // meant.
        window = windows.size() == 1 ? windows[0] : "";
        return !window.empty();
      },
      timeout);
  return window;
}

std::string XSession::WaitForSettledWindow(const std::string& title, milliseconds timeout,
                                           milliseconds steady) {
  std::string candidate;
  Clock::time_point since;
  std::string settled;
  WaitUntil(
      [&] {
        std::vector<std::string> windows = WindowsNamed(title);
        std::string window =
            windows.size() == 1 && !WmState(windows[0]).empty() ? windows[0] : std::string();
        // Any change restarts the clock, including the window vanishing or losing its WM_STATE.
        // With `steady` at 300 ms, id 41 seen at 0 ms and id 52 from 200 ms on, 52 is returned at
        // 500 ms at the earliest.
        if (window != candidate) {
          candidate = window;
          since = Clock::now();
        } else if (!window.empty() && Clock::now() - since >= steady) {
          settled = window;
        }
        return !settled.empty();
      },
      timeout);
  return settled;
}

std::string XSession::WmState(const std::string& window) {
  std::string output = X({"xprop", "-id", window, "WM_STATE"}).output;
  const std::string key = "window state: ";
  size_t at = output.find(key);
  if (at == std::string::npos) return {};
  size_t end = output.find('\n', at);
  // Without a closing newline `end` is npos and the count is huge; substr then stops at the end of
  // the text.
  return output.substr(at + key.size(), end - at - key.size());
}

std::string XSession::NetWmState(const std::string& window) {
  // Trimmed before the search, so a property with an empty list, which leaves nothing after the
  // equals sign, gives an empty string just like an absent one.
  std::string output = Trim(X({"xprop", "-id", window, "_NET_WM_STATE"}).output);
  size_t at = output.find(" = ");
  return at == std::string::npos ? "" : output.substr(at + 3);
}

std::optional<XSession::Geometry> XSession::GeometryOf(const std::string& window) {
  std::string output = X({"xwininfo", "-id", window}).output;
  auto field = [&](const std::string& key) -> std::optional<int> {
    size_t at = output.find(key);
    if (at == std::string::npos) return std::nullopt;
    // atoi skips the blanks after the label and stops at the first character that is not part of
    // the number.
    return std::atoi(output.c_str() + at + key.size());
  };
  auto x = field("Absolute upper-left X:");
  auto y = field("Absolute upper-left Y:");
  auto width = field("Width:");
  auto height = field("Height:");
  if (!x || !y || !width || !height) return std::nullopt;
  return Geometry{*x, *y, *width, *height};
}

void XSession::Screenshot(const std::string& png_path) {
  CommandResult shot = X({"import", "-window", "root", png_path});
  if (shot.exit_code != 0) {
    throw std::runtime_error("taking a screenshot failed: " + shot.output);
  }
}

std::string XSession::Import(const std::vector<std::string>& source, const std::string& format) {
  char path[] = "/tmp/wintest-import-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) throw std::runtime_error(Errno("mkstemp"));
  close(fd);
  std::vector<std::string> argv = {"import"};
  argv.insert(argv.end(), source.begin(), source.end());
  // The temporary name has no extension, so the prefix, as in "ppm:/tmp/...", tells import which
  // format to write.
  argv.insert(argv.end(), {"-depth", "8", format + ":" + path});
  CommandResult shot = X(argv);
  std::string data = shot.exit_code == 0 ? ReadFile(path) : std::string();
  // Removed before the throw below, so a failed import leaves no file behind.
  unlink(path);
  if (shot.exit_code != 0) throw std::runtime_error("import failed: " + shot.output);
  return data;
}

XSession::Image XSession::Capture(const std::string& window) {
  std::string data;
  try {
    data = Import({"-window", window}, "ppm");
  } catch (const std::runtime_error& error) {
    throw std::runtime_error("capturing " + window + " failed: " + error.what());
  }
  // A binary PPM (P6): "P6 width height maxval" and one whitespace byte, then the pixels.
  std::istringstream header(data);
  std::string magic;
  int maxval = 0;
  Image image;
  header >> magic >> image.width >> image.height >> maxval;
  // tellg stands just after maxval, and one whitespace byte follows. For "P6\n2 1\n255\n" it is
  // 10, so the pixels begin at 11 and take 2 * 1 * 3 = 6 bytes, and the data must hold at least
  // 17.
  size_t pixels_at = static_cast<size_t>(header.tellg()) + 1;
  size_t size = static_cast<size_t>(image.width) * image.height * 3;
  // The stream state is tested first: after a failed parse the sizes computed above mean nothing.
  if (!header || magic != "P6" || maxval != 255 || data.size() < pixels_at + size) {
    throw std::runtime_error("capturing " + window + " gave no 8-bit PPM image");
  }
  image.rgb.assign(data.begin() + static_cast<std::ptrdiff_t>(pixels_at),
                   data.begin() + static_cast<std::ptrdiff_t>(pixels_at + size));
  return image;
}

std::string XSession::Pixels(const Geometry& area) {
  // Width and height, then the offset: a 100 by 50 area at (10, 20) becomes "100x50+10+20".
  std::string crop = std::to_string(area.width) + "x" + std::to_string(area.height) + "+" +
                     std::to_string(area.x) + "+" + std::to_string(area.y);
  std::string pixels;
  try {
    pixels = Import({"-window", "root", "-crop", crop}, "rgb");
  } catch (const std::runtime_error&) {
    return {};
  }
  // Raw RGB has no header, so the length is the one check that the whole area was read: 100 by 50
  // pixels must give 15000 bytes.
  size_t expected = static_cast<size_t>(area.width) * static_cast<size_t>(area.height) * 3;
  return pixels.size() == expected ? pixels : std::string();
}

bool XSession::Ping(const std::string& window, milliseconds timeout) {
  ::Display* dpy = XOpenDisplay(display_.c_str());
  if (!dpy) return false;
  Window root = DefaultRootWindow(dpy);
  // Expects a decimal id, the form WindowsNamed returns; text that does not start with a number
  // makes stoul throw.
  Window target = static_cast<Window>(std::stoul(window));
  Atom protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
  Atom ping = XInternAtom(dpy, "_NET_WM_PING", False);
  // The answer goes to the root, where the window manager listens; we listen beside it.
  XSelectInput(dpy, root, SubstructureNotifyMask);
  // Each ping in this process carries its own number, so a late answer to an earlier ping is not
  // taken for this one.
  static long stamp = 0;
  long sent = ++stamp;
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = target;
  request.xclient.message_type = protocols;
  request.xclient.format = 32;
  request.xclient.data.l[0] = static_cast<long>(ping);
  request.xclient.data.l[1] = sent;
  request.xclient.data.l[2] = static_cast<long>(target);
  // With an empty event mask the X server delivers the event to the client that created the
  // window, which is the program being asked.
  XSendEvent(dpy, target, False, NoEventMask, &request);
  XFlush(dpy);
  auto deadline = std::chrono::steady_clock::now() + timeout;
  bool answered = false;
  while (!answered) {
    // Xlib may already have read events into its own queue, and the socket would then show nothing
    // to poll. The queue is therefore emptied before each wait.
    while (!answered && XPending(dpy)) {
      XEvent event;
      XNextEvent(dpy, &event);
      // The root also reports unrelated changes to its child windows; an answer has to match in
      // type, protocol, number and window.
      answered = event.type == ClientMessage && event.xclient.message_type == protocols &&
                 event.xclient.data.l[0] == static_cast<long>(ping) &&
                 event.xclient.data.l[1] == sent &&
                 static_cast<Window>(event.xclient.data.l[2]) == target;
    }
    auto left =
        std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
    if (answered || left.count() <= 0) break;
    pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(left.count()));
  }
  XCloseDisplay(dpy);
  return answered;
}

std::string XSession::FocusWindow() {
  CommandResult focus = X({"xdotool", "getwindowfocus"});
  // On failure the output holds an error message, so the exit code decides whether it is an id.
  return focus.exit_code == 0 ? Trim(focus.output) : std::string();
}

std::string XSession::ActiveWindow() {
  CommandResult active = X({"xdotool", "getactivewindow"});
  return active.exit_code == 0 ? Trim(active.output) : std::string();
}

// ---------------------------------------------------------------------------------------------

WineLock::WineLock(milliseconds timeout) {
  // The lock may be the first thing to need the state directory, and open does not create
  // directories.
  mkdir(Paths::WineState().c_str(), 0755);
  std::string path = Paths::WineState() + "/session.lock";
  // Close-on-exec keeps the descriptor out of spawned programs; otherwise a leftover child could
  // hold the lock after this process has died.
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) throw std::runtime_error(Errno("cannot open " + path));
  // The non-blocking attempt fails at once while another holder has the lock, which leaves the
  // timeout to WaitUntil.
  if (!WaitUntil([this] { return flock(fd_, LOCK_EX | LOCK_NB) == 0; }, timeout)) {
    close(fd_);
    throw std::runtime_error("another test has held " + path + " for over " +
                             std::to_string(timeout.count() / 1000) + " s");
  }
}

WineLock::~WineLock() {
  flock(fd_, LOCK_UN);
  close(fd_);
}

std::string Wine::Unavailable() {
  std::string missing = MissingPrograms({"wine", "wineserver", "Xvfb", "openbox", "xdotool",
                                         "xprop", "xwininfo", "wmctrl", "import", "flock"});
  if (!missing.empty()) {
    return "missing " + missing + " (scripts/setup.sh --windows installs them)";
  }
  return {};
}

void Wine::EnsurePrefix() {
  // Allows three minutes; a script that runs longer is killed and reported as exit -1.
  CommandResult made = RunCommand(
      {"bash", Paths::Scripts() + "/wine-prefix.sh", Paths::WineState()}, {}, milliseconds(180000));
  if (made.exit_code != 0) {
    throw std::runtime_error("creating the Wine prefix failed (exit " +
                             std::to_string(made.exit_code) + "):\n" + made.output);
  }
}

Environment Wine::For(const XSession& session) {
  // These values replace inherited ones of the same name when passed to Process or RunCommand. The
  // prefix must stay the same path as in Shutdown, or Shutdown would address a different wine
  // server.
  return {{"WINEPREFIX", Paths::WineState() + "/prefix"},
          {"WINEARCH", "win32"},
          {"WINEDEBUG", "-all"},
          {"WINEDLLOVERRIDES", "mscoree,mshtml="},
          {"LANG", "C.UTF-8"},
          {"LC_ALL", "C.UTF-8"},
          {"DISPLAY", session.display()}};
}

void Wine::Shutdown() {
  Environment environment = {{"WINEPREFIX", Paths::WineState() + "/prefix"}};
  // The first command asks the server to end, and the second waits until it has gone. Each is
  // bounded at 10 s and neither result is checked, so this does not report a failure.
  RunCommand({"wineserver", "-k"}, environment, milliseconds(10000));
  RunCommand({"wineserver", "-w"}, environment, milliseconds(10000));
}

WineSession::WineSession() {
  // lock_ is a member and so is already held here, before the prefix or a display is touched.
  Wine::EnsurePrefix();
  session_ = std::make_unique<XSession>();
}

WineSession::~WineSession() {
  // Wine ends while its display still exists. The lock is released last, when the members are
  // destroyed after this body.
  Wine::Shutdown();
  session_.reset();
}

std::string ProgramExe() {
  return Paths::WindowsBuild() + "/app/enumcheck.exe";
}

std::string MissingWindowsBuild(const std::string& exe) {
  if (FileExists(exe)) return {};
  return exe +
         " is missing: build it with cmake --preset windows && cmake --build --preset windows";
}

std::string CannotRunUnderWine(const std::string& exe) {
  // The build is checked first, so a missing program is reported ahead of any missing tools.
  std::string missing = MissingWindowsBuild(exe);
  if (!missing.empty()) return missing;
  std::string unavailable = Wine::Unavailable();
  if (!unavailable.empty()) return "Wine cannot run here: " + unavailable;
  return {};
}

}  // namespace wintest
