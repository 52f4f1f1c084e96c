/*
 * Starts processes on a virtual X display and inspects or drives them over an Xlib connection of
 * its own. Child processes begin in one fork-and-exec helper, and a matching stop helper ends and
 * reaps them, so the objects here mostly hold a pid and a connection. The server object must come
 * first and outlive whatever uses its connection. The free functions take that connection, and the
 * asynchronous steps (start-up, window appearance, selection replies, exit) are polled through one
 * wait loop with a deadline. Constructing a server also installs a process-wide X error handler,
 * on which the queries rely when a window disappears under them.
 */
#include "x11_driver.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace x11test {
namespace {

// Tries each PATH directory in order and stops at the first that holds an executable of this name.
// With PATH unset it searches /usr/bin and /bin.
bool OnPath(const std::string& tool) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// Forks and execs argv with DISPLAY set; stdout and stderr go to `out` (or /dev/null).
pid_t Spawn(const std::vector<std::string>& argv, const std::string& display,
            const std::map<std::string, std::string>& env, const std::string& out, int keep_fd) {
  // The pointers refer to the strings in argv, which stay in place until the exec; execvp needs
  // the closing null entry to find the end.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    // A process group of its own keeps terminal signals such as Ctrl-C, which go to the foreground
    // group, from hitting the child directly.
    setpgid(0, 0);
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    // Applied after DISPLAY, so an entry for DISPLAY in env wins over the argument. An empty value
    // means unset, not set to empty.
    for (const auto& [key, value] : env) {
      if (value.empty())
        unsetenv(key.c_str());
      else
        setenv(key.c_str(), value.c_str(), 1);
    }
    int null_fd = open("/dev/null", O_RDWR);
    // Truncated on each start, so a log holds the output of one run only.
    int out_fd = out.empty() ? null_fd : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(null_fd, 0);
    dup2(out_fd, 1);
    dup2(out_fd, 2);
    // Descriptors inherited from the test, such as the X connection's socket, must not stay open
    // in the child. keep_fd is the one exception, and -1 matches nothing, so it keeps none.
    for (int fd = 3; fd < 1024; ++fd) {
      if (fd != keep_fd) close(fd);
    }
    execvp(args[0], args.data());
    // Standard error already points at `out` here, so the reason lands in the program's log and
    // not on the test's terminal.
    std::fprintf(stderr, "cannot start %s: %s\n", args[0], std::strerror(errno));
    // _exit skips the exit handlers and stdio buffers copied from the parent, which would
    // otherwise run or be written twice. The parent has its pid regardless and learns of the
    // failure only as exit code 127 when it waits.
    _exit(127);
  }
  return pid;
}

void Stop(pid_t pid) {
  // Covers processes that were never started or already cleared to -1. It matters beyond saving
  // work: kill with 0 or -1 would signal a whole group or every process it may reach.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  // 200 checks 10 ms apart give the process about 2 s to end by itself before SIGKILL. Both ways
  // out go through waitpid, so no zombie is left.
  for (int i = 0; i < 200; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// The deepest window that holds the pointer.
Window WindowUnderPointer(::Display* dpy) {
  Window w = DefaultRootWindow(dpy);
  while (true) {
    Window root, child = None;
    int rx, ry, x, y;
    unsigned mask;
    // Each query names the child of w under the pointer, so the loop goes down one level at a
    // time. It ends where there is no such child, or when the query fails.
    if (!XQueryPointer(dpy, w, &root, &child, &rx, &ry, &x, &y, &mask) || child == None) {
      return w;
    }
    w = child;
  }
}

Atom A(::Display* dpy, const char* name) {
  return XInternAtom(dpy, name, False);
}

// Xlib's default handler ends the process on a protocol error. Windows can vanish between being
// listed and being queried, so errors are dropped here and the failed call's return value tells
// the caller.
int IgnoreErrors(::Display*, XErrorEvent*) {
  return 0;
}

bool WmRunning(::Display* dpy) {
  auto check = Longs(dpy, DefaultRootWindow(dpy), "_NET_SUPPORTING_WM_CHECK");
  // The root property names a window that must carry the same property pointing at itself. The
  // second read is what rejects a leftover on the root: if the manager is gone, so is its window,
  // and the list comes back empty.
  if (check.size() != 1) return false;
  auto self = Longs(dpy, static_cast<Window>(check[0]), "_NET_SUPPORTING_WM_CHECK");
  return self.size() == 1 && self[0] == check[0];
}

// The manager is ready for clients once it answers a frame-extents request.
bool WmAnswers(::Display* dpy) {
  Window root = DefaultRootWindow(dpy);
  // Never mapped, so it does not appear on screen; it exists for the manager to put the extents
  // property on.
  Window probe = XCreateSimpleWindow(dpy, root, 0, 0, 10, 10, 0, 0, 0);
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = probe;
  request.xclient.message_type = A(dpy, "_NET_REQUEST_FRAME_EXTENTS");
  request.xclient.format = 32;
  // Asked again now and then: a manager still starting up drops the request.
  int tries = 0;
  bool answered = WaitFor(
      [&] {
        // WaitFor polls about every 10 ms, so sending on tries 0, 20, 40 and so on repeats the
        // request roughly every 200 ms while the property is checked each time.
        if (tries++ % 20 == 0) {
          XSendEvent(dpy, root, False, SubstructureNotifyMask | SubstructureRedirectMask, &request);
          XSync(dpy, False);
        }
        return Longs(dpy, probe, "_NET_FRAME_EXTENTS").size() == 4;
      },
      10000);
  XDestroyWindow(dpy, probe);
  XSync(dpy, False);
  return answered;
}

void Collect(::Display* dpy, Window w, const std::string& title, std::vector<Window>* out) {
  Window root, parent;
  Window* children = nullptr;
  unsigned count = 0;
  // A window destroyed during the walk makes the query fail, and its branch is skipped without
  // ending the search.
  if (!XQueryTree(dpy, w, &root, &parent, &children, &count)) return;
  for (unsigned i = 0; i < count; ++i) {
    Window c = children[i];
    if (Title(dpy, c) == title) {
      bool viewable = Viewable(dpy, c);
      auto wm_state = Longs(dpy, c, "WM_STATE");
      // Minimised windows are not viewable, so WM_STATE, which a window manager keeps on client
      // windows, is what lets them count as shown. A withdrawn window passes neither test.
      bool iconic = !wm_state.empty() && wm_state[0] == IconicState;
      if (viewable || iconic) out->push_back(c);
    }
    // Descends even below a match, because a managed client sits inside a frame at a depth that
    // depends on the manager. Matches are listed parent first, and siblings in stacking order from
    // the bottom.
    Collect(dpy, c, title, out);
  }
  if (children) XFree(children);
}

}  // namespace

bool HaveTool(const std::string& tool) {
  return OnPath(tool);
}

std::string MissingTools(bool window_manager) {
  if (!OnPath("Xvfb")) return "Xvfb is not installed (scripts/setup.sh installs xvfb)";
  if (window_manager && !OnPath("openbox")) {
    return "openbox is not installed (scripts/setup.sh installs it)";
  }
  return {};
}

XServer::XServer(bool window_manager, int width, int height) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  // Xvfb picks a free display itself and writes its number, ended by a newline, to the descriptor
  // given with -displayfd. That is why this end of the pipe must survive Spawn's closing loop.
  server_pid_ = Spawn({"Xvfb", "-displayfd", std::to_string(pipe_fds[1]), "-screen", "0", screen,
                       "-nolisten", "tcp", "-noreset"},
                      "", {}, "", pipe_fds[1]);
  // With the parent's copy closed, an Xvfb that dies early leaves the pipe without a writer. read
  // then returns 0 and the loop ends at once instead of waiting out the poll.
  close(pipe_fds[1]);
  std::string number;
  pollfd fd{pipe_fds[0], POLLIN, 0};
  // The 10 s limit applies to each byte awaited. Output of "7" and a newline gives number "7" and
  // name_ ":7".
  while (poll(&fd, 1, 10000) > 0) {
    char c;
    if (read(pipe_fds[0], &c, 1) != 1 || c == '\n') break;
    number.push_back(c);
  }
  close(pipe_fds[0]);
  if (number.empty()) {
    // A destructor does not run when its constructor throws, so each failure path from here on
    // must stop what has been started.
    Stop(server_pid_);
    throw std::runtime_error("Xvfb did not report a display number within 10 s");
  }
  name_ = ":" + number;
  dpy_ = XOpenDisplay(name_.c_str());
  if (!dpy_) {
    Stop(server_pid_);
    throw std::runtime_error("cannot connect to the new Xvfb at " + name_);
  }
  // Must be in place before the first window queries below, and it holds for every X connection in
  // the process.
  XSetErrorHandler(IgnoreErrors);
  if (window_manager) {
    wm_pid_ = Spawn({"openbox", "--sm-disable"}, name_, {},
                    ArtifactPath("openbox" + name_.substr(1) + ".log"), -1);
    // Two stages: the manager first announces itself on the root, then proves that it handles
    // client messages. WmAnswers is not tried when the first stage times out.
    if (!WaitFor([this] { return WmRunning(dpy_); }, 10000) || !WmAnswers(dpy_)) {
      Stop(wm_pid_);
      XCloseDisplay(dpy_);
      Stop(server_pid_);
      throw std::runtime_error("openbox did not come up within 10 s on " + name_);
    }
  }
}

XServer::~XServer() {
  // The connection closes before the server stops, because Xlib ends the process when it finds a
  // connection broken. After Kill the pointer is null and both pids are -1, so nothing is done
  // twice.
  if (dpy_) XCloseDisplay(dpy_);
  Stop(wm_pid_);
  Stop(server_pid_);
}

void XServer::Kill() {
  // Our own connection goes first, while closing it is still an orderly goodbye.
  if (dpy_) XCloseDisplay(dpy_);
  // Cleared so that the destructor skips it. Copies of the pointer taken earlier through dpy() are
  // dangling from here on.
  dpy_ = nullptr;
  if (server_pid_ > 0) {
    kill(server_pid_, SIGKILL);
    waitpid(server_pid_, nullptr, 0);
    server_pid_ = -1;
  }
  if (wm_pid_ > 0) {
    Stop(wm_pid_);
    wm_pid_ = -1;
  }
}

std::string InputMethodServer::Missing() {
  if (!OnPath("fcitx5")) return "fcitx5 is not installed (scripts/setup.sh installs it)";
  return {};
}

InputMethodServer::InputMethodServer(const XServer& server) {
  // For display ":7" the directory is "fcitx57" and the log "fcitx57.log" beside it, so servers on
  // different displays do not share configuration.
  std::string home = ArtifactPath("fcitx5" + server.name().substr(1));
  mkdir(home.c_str(), 0755);
  log_ = home + ".log";
  // Only the X input-method frontend: no session bus, no panel, no Wayland; it logs each key
  // event it handles and each request of the protocol.
  pid_ = Spawn({"fcitx5", "--disable=dbus,classicui,notificationitem,kimpanel,wayland,waylandim",
                "--verbose=key_trace=5,xim=5"},
               server.name(),
               {{"HOME", home},
                {"XDG_CONFIG_HOME", home + "/config"},
                {"XDG_DATA_HOME", home + "/data"},
                {"XDG_CACHE_HOME", home + "/cache"},
                {"DBUS_SESSION_BUS_ADDRESS", "disabled:"}},
               log_, -1);
  // Ready once it owns the selection it announces on the root (XIM_SERVERS).
  ::Display* dpy = server.dpy();
  Atom selection = A(dpy, "@server=fcitx");
  // Both conditions are needed: the name in XIM_SERVERS alone could be left over from a process
  // that has ended, while a live selection owner shows that someone stands behind it.
  auto announced = [&] {
    auto names = AtomNames(dpy, DefaultRootWindow(dpy), "XIM_SERVERS");
    return std::find(names.begin(), names.end(), "@server=fcitx") != names.end() &&
           XGetSelectionOwner(dpy, selection) != None;
  };
  if (!WaitFor(announced, 10000)) {
    Stop(pid_);
    throw std::runtime_error("fcitx5 did not offer an input method within 10 s on " +
                             server.name());
  }
}

InputMethodServer::~InputMethodServer() {
  Stop(pid_);
}

namespace {

// Counts matching lines, not occurrences, and rereads the file from the start on each call. A file
// that cannot be opened counts as 0.
int CountLines(const std::string& path, const std::string& needle) {
  std::ifstream log(path);
  std::string line;
  int seen = 0;
  while (std::getline(log, line)) {
    if (line.find(needle) != std::string::npos) ++seen;
  }
  return seen;
}

}  // namespace

// Depends on the wording of the log lines and on the verbosity set in the constructor; changing
// either would make the count stay at 0.
int InputMethodServer::KeyEventsSeen() const {
  return CountLines(log_, "KeyEvent handling");
}

int InputMethodServer::ContextsCreated() const {
  return CountLines(log_, "-- XIM_CREATE_IC");
}

Program::Program(const std::string& path, const XServer& server,
                 const std::map<std::string, std::string>& env, const std::string& stderr_path)
    : Program(path, server.name(), env, stderr_path) {}

Program::Program(const std::string& path, const std::string& display,
                 const std::map<std::string, std::string>& env, const std::string& stderr_path)
    : stderr_path_(stderr_path) {
  // Under the leak checker the program's exit must not fail on the font stack's process-long
  // caches, nor its standard error carry the list of what was excused; the test's own entries,
  // and an LSAN_OPTIONS of the caller, still take precedence.
  std::map<std::string, std::string> program_env = env;
  // An entry with an empty value counts as present, so a test can have Spawn unset the variable
  // altogether.
  if (!program_env.count("LSAN_OPTIONS")) {
    const char* inherited = std::getenv("LSAN_OPTIONS");
    // The inherited options go last because a later option overrides an earlier one:
    // "print_suppressions=1" from the caller ends up after the 0 set here.
    program_env["LSAN_OPTIONS"] =
        std::string("suppressions=" X11TEST_LSAN_SUPPRESSIONS ":print_suppressions=0") +
        (inherited && *inherited ? std::string(":") + inherited : "");
  }
  pid_ = Spawn({path}, display, program_env, stderr_path, -1);
}

Program::~Program() {
  // Once the process is reaped the system may give its pid to another, which Stop would then
  // signal.
  if (!reaped_) Stop(pid_);
}

bool Program::WaitExit(int timeout_ms, int* code) {
  int status = 0;
  // WNOHANG returns 0 while the program runs, so only its own pid means that it ended. On a
  // timeout *code is left as it was and the program keeps running; a program killed by SIGKILL (9)
  // gives 137.
  bool ended = WaitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, timeout_ms);
  if (!ended) return false;
  reaped_ = true;
  *code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

std::string Program::Stderr() const {
  // Reads what has been written so far, so it can be called while the program runs. Spawn sends
  // standard output to the same file.
  std::ifstream in(stderr_path_);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

int RunTool(const XServer& server, const std::vector<std::string>& argv) {
  pid_t pid =
      Spawn(argv, server.name(), {}, ArtifactPath("tool" + server.name().substr(1) + ".log"), -1);
  int status = 0;
  // Blocks without a time limit, so the tool must end by itself. A tool that could not be started
  // returns 127.
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool WaitFor(const std::function<bool()>& done, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (true) {
    // Checked before the deadline, so `done` runs at least once even with a timeout of 0, and once
    // more after the last sleep. Time spent inside `done` counts towards the timeout.
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool Viewable(::Display* dpy, Window w) {
  XWindowAttributes attrs;
  // IsViewable requires every ancestor to be mapped too, so a mapped window inside an unmapped
  // frame does not qualify. attrs is read only after the query succeeds.
  return XGetWindowAttributes(dpy, w, &attrs) && attrs.map_state == IsViewable;
}

std::vector<Window> FindShown(::Display* dpy, const std::string& title) {
  XSync(dpy, False);
  std::vector<Window> found;
  Collect(dpy, DefaultRootWindow(dpy), title, &found);
  return found;
}

Window WaitForWindow(::Display* dpy, const std::string& title, int timeout_ms) {
  Window found = 0;
  WaitFor(
      [&] {
        auto shown = FindShown(dpy, title);
        // With several matches the first one of the tree walk is taken. The result stays 0 if none
        // appears in time.
        if (!shown.empty()) found = shown[0];
        return found != 0;
      },
      timeout_ms);
  return found;
}

std::string TextProperty(::Display* dpy, Window w, const char* property) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string text;
  // The length is in 32-bit units, so at most 65536 * 4 = 262144 bytes are read and a longer text
  // is cut there.
  if (XGetWindowProperty(dpy, w, A(dpy, property), 0, 1 << 16, False, AnyPropertyType, &type,
                         &format, &count, &after, &data) == Success &&
      data) {
    // A missing property reports format 0 and a list of numbers 32; both give an empty string.
    if (format == 8) text.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  return text;
}

std::string Title(::Display* dpy, Window w) {
  std::string title = TextProperty(dpy, w, "_NET_WM_NAME");
  return title.empty() ? TextProperty(dpy, w, "WM_NAME") : title;
}

std::vector<long> Longs(::Display* dpy, Window w, const char* property) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::vector<long> values;
  if (XGetWindowProperty(dpy, w, A(dpy, property), 0, 1 << 20, False, AnyPropertyType, &type,
                         &format, &count, &after, &data) == Success &&
      data) {
    // Xlib hands over 32-bit items as an array of C longs, 8 bytes each on 64-bit Linux, so the
    // data must be read as long and not as int32_t. An empty result can mean a missing property,
    // another format or a vanished window.
    if (format == 32)
      values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
    XFree(data);
  }
  return values;
}

std::vector<std::string> AtomNames(::Display* dpy, Window w, const char* property) {
  std::vector<std::string> names;
  for (long a : Longs(dpy, w, property)) {
    char* name = XGetAtomName(dpy, static_cast<Atom>(a));
    if (name) {
      names.emplace_back(name);
      XFree(name);
    }
  }
  return names;
}

bool HasAtom(::Display* dpy, Window w, const char* property, const char* value) {
  for (const std::string& name : AtomNames(dpy, w, property)) {
    if (name == value) return true;
  }
  return false;
}

Window TransientFor(::Display* dpy, Window w) {
  Window owner = 0;
  if (!XGetTransientForHint(dpy, w, &owner)) return 0;
  return owner;
}

Box ClientBox(::Display* dpy, Window w) {
  XWindowAttributes attrs;
  if (!XGetWindowAttributes(dpy, w, &attrs)) return {};
  int x = 0, y = 0;
  Window child;
  // The position in attrs is relative to the parent, which under a manager is usually a frame, so
  // the window's own origin is translated to the root instead.
  XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
  return Box{x, y, attrs.width, attrs.height};
}

Box FrameBox(::Display* dpy, Window w) {
  Box b = ClientBox(dpy, w);
  auto e = Longs(dpy, w, "_NET_FRAME_EXTENTS");  // left, right, top, bottom
  // A client at 100,120 of 200x100 with extents 1, 1, 20, 5 gives a frame at 99,100 of 202x125.
  // Without the property the client box is returned as it is.
  if (e.size() == 4) {
    b.x -= static_cast<int>(e[0]);
    b.y -= static_cast<int>(e[2]);
    b.width += static_cast<int>(e[0] + e[1]);
    b.height += static_cast<int>(e[2] + e[3]);
  }
  return b;
}

Box PrimaryScreen(::Display* dpy) {
  Window root = DefaultRootWindow(dpy);
  // The whole root is the answer for every step below that fails, including a primary output that
  // is switched off and so has no CRTC.
  Box box{0, 0, DisplayWidth(dpy, DefaultScreen(dpy)), DisplayHeight(dpy, DefaultScreen(dpy))};
  RROutput primary = XRRGetOutputPrimary(dpy, root);
  if (!primary) return box;
  XRRScreenResources* res = XRRGetScreenResourcesCurrent(dpy, root);
  if (!res) return box;
  if (XRROutputInfo* info = XRRGetOutputInfo(dpy, res, primary)) {
    if (info->crtc) {
      if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(dpy, res, info->crtc)) {
        box = Box{crtc->x, crtc->y, static_cast<int>(crtc->width), static_cast<int>(crtc->height)};
        XRRFreeCrtcInfo(crtc);
      }
    }
    XRRFreeOutputInfo(info);
  }
  XRRFreeScreenResources(res);
  return box;
}

Window TopLevelAt(::Display* dpy, int x, int y) {
  Window root = DefaultRootWindow(dpy);
  Window child = 0;
  int cx, cy;
  // Translating from the root to itself leaves the point unchanged; the call is made for `child`,
  // the root's mapped child containing that point, or 0 over the bare root.
  XTranslateCoordinates(dpy, root, root, x, y, &cx, &cy, &child);
  return child;
}

Window TopLevelOf(::Display* dpy, Window client) {
  Window w = client;
  while (true) {
    Window root, parent;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(dpy, w, &root, &parent, &children, &count)) return 0;
    if (children) XFree(children);
    // Under a manager that reparents, this is the frame; without one, the client itself is the
    // root's child and is returned on the first pass. A window that vanishes on the way gives 0.
    if (parent == root) return w;
    w = parent;
  }
}

Window FocusedWindow(::Display* dpy) {
  Window focus = None;
  int revert = 0;
  XGetInputFocus(dpy, &focus, &revert);
  return focus;
}

void RequestActivation(::Display* dpy, Window w) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = A(dpy, "_NET_ACTIVE_WINDOW");
  e.xclient.format = 32;
  e.xclient.data.l[0] = 2;  // a pager or taskbar: the user's own request
  e.xclient.data.l[1] = CurrentTime;
  // Goes to the root with the substructure masks because that is where the manager listens. The
  // sync confirms only that the server has the message, so callers have to poll ActiveWindow for
  // the effect.
  XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureNotifyMask | SubstructureRedirectMask,
             &e);
  XSync(dpy, False);
}

Window ActiveWindow(::Display* dpy) {
  auto active = Longs(dpy, DefaultRootWindow(dpy), "_NET_ACTIVE_WINDOW");
  return active.empty() ? 0 : static_cast<Window>(active[0]);
}

void MovePointer(::Display* dpy, int x, int y) {
  // The last argument of the XTest calls is a delay in milliseconds, not a timestamp; CurrentTime
  // is 0, so the event happens at once.
  XTestFakeMotionEvent(dpy, DefaultScreen(dpy), x, y, CurrentTime);
  XSync(dpy, False);
}

void Click(::Display* dpy, int x, int y, unsigned button) {
  MovePointer(dpy, x, y);
  XTestFakeButtonEvent(dpy, button, True, CurrentTime);
  XTestFakeButtonEvent(dpy, button, False, CurrentTime);
  XSync(dpy, False);
  // A manager that focuses on click holds the press in its grab and replays it to the client;
  // keys sent meanwhile would overtake it, which no hand is fast enough to do. The click is
  // through once nobody holds the pointer. The probe grabs the window under the pointer, so the
  // pointer stays where it is and the client sees no crossing.
  WaitFor(
      [&] {
        // Looked up again on each try, since the click itself may open, raise or close a window
        // under the pointer.
        Window under = WindowUnderPointer(dpy);
        if (XGrabPointer(dpy, under, False, 0, GrabModeAsync, GrabModeAsync, None, None,
                         CurrentTime) != GrabSuccess) {
          return false;
        }
        // The probe's own grab must be released right away, or it would keep later input from
        // reaching the program.
        XUngrabPointer(dpy, CurrentTime);
        XSync(dpy, False);
        return true;
      },
      3000);
}

void Tap(::Display* dpy, unsigned long keysym, const std::vector<unsigned long>& held) {
  for (unsigned long m : held) XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, m), True, CurrentTime);
  // A keycode names a key, not a character: XK_A and XK_a share one, so a capital needs a Shift
  // keysym in `held`.
  KeyCode code = XKeysymToKeycode(dpy, keysym);
  XTestFakeKeyEvent(dpy, code, True, CurrentTime);
  XTestFakeKeyEvent(dpy, code, False, CurrentTime);
  // Released in reverse, as fingers would: Control and Shift held for V go Control down, Shift
  // down, V down, V up, Shift up, Control up.
  for (auto it = held.rbegin(); it != held.rend(); ++it) {
    XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, *it), False, CurrentTime);
  }
  XSync(dpy, False);
}

void SendClose(::Display* dpy, Window w) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = A(dpy, "WM_PROTOCOLS");
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(A(dpy, "WM_DELETE_WINDOW"));
  e.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the message goes to the client that created the window. It is a
  // request, so the program may still ask the user or stay open.
  XSendEvent(dpy, w, False, NoEventMask, &e);
  XSync(dpy, False);
}

std::string ReadClipboard(::Display* dpy, int timeout_ms, const char* selection) {
  Window root = DefaultRootWindow(dpy);
  // A fresh window for each call means a late answer to an earlier, timed-out request cannot be
  // taken for this one.
  Window w = XCreateSimpleWindow(dpy, root, 0, 0, 1, 1, 0, 0, 0);
  Atom property = A(dpy, "X11TEST_CLIPBOARD");
  XConvertSelection(dpy, A(dpy, selection), A(dpy, "UTF8_STRING"), property, w, CurrentTime);
  XFlush(dpy);
  std::string text;
  XEvent e;
  bool answered = WaitFor(
      [&] { return XCheckTypedWindowEvent(dpy, w, SelectionNotify, &e) == True; }, timeout_ms);
  // A refusal also arrives as a SelectionNotify, with property None, and so does the server's
  // reply when the selection has no owner. Either way the text is empty before the timeout runs
  // out.
  if (answered && e.xselection.property != None) text = TextProperty(dpy, w, "X11TEST_CLIPBOARD");
  XDestroyWindow(dpy, w);
  XSync(dpy, False);
  return text;
}

SelectionOwner::SelectionOwner(::Display* dpy, const char* selection, std::string text)
    : dpy_(dpy), text_(std::move(text)) {
  window_ = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(dpy, A(dpy, selection), window_, CurrentTime);
  // Ownership is settled at the server before the constructor returns, so a program asked to paste
  // next finds this owner.
  XSync(dpy, False);
}

SelectionOwner::~SelectionOwner() {
  // Destroying the owner window makes the server drop its ownership, so no separate release is
  // needed. The connection must still be open at this point.
  XDestroyWindow(dpy_, window_);
  XSync(dpy_, False);
}

int SelectionOwner::Serve() {
  XEvent e;
  // Takes only requests already delivered and does not wait, so callers repeat Serve while the
  // other program is asking.
  while (XCheckTypedWindowEvent(dpy_, window_, SelectionRequest, &e)) {
    const XSelectionRequestEvent& r = e.xselectionrequest;
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = r.requestor;
    reply.xselection.selection = r.selection;
    reply.xselection.target = r.target;
    reply.xselection.time = r.time;
    // None means refused and stands unless the text is stored below. Other targets, TARGETS
    // included, still get this reply, so the requestor is not left waiting.
    reply.xselection.property = None;
    if (r.target == A(dpy_, "UTF8_STRING") && r.property != None) {
      // The property has to be written before the notification is sent, because the requestor
      // reads it as soon as that arrives.
      XChangeProperty(dpy_, r.requestor, r.property, r.target, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(text_.data()),
                      static_cast<int>(text_.size()));
      reply.xselection.property = r.property;
      ++answered_;
    }
    XSendEvent(dpy_, r.requestor, False, NoEventMask, &reply);
  }
  XSync(dpy_, False);
  return answered_;
}

std::vector<std::string> ClipboardTargets(::Display* dpy, int timeout_ms) {
  Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
  XConvertSelection(dpy, A(dpy, "CLIPBOARD"), A(dpy, "TARGETS"), A(dpy, "X11TEST_TARGETS"), w,
                    CurrentTime);
  XFlush(dpy);
  std::vector<std::string> names;
  XEvent e;
  bool answered = WaitFor(
      [&] { return XCheckTypedWindowEvent(dpy, w, SelectionNotify, &e) == True; }, timeout_ms);
  if (answered && e.xselection.property != None) names = AtomNames(dpy, w, "X11TEST_TARGETS");
  XDestroyWindow(dpy, w);
  XSync(dpy, False);
  return names;
}

bool Drawn(::Display* dpy, Window w, const std::vector<Box>& parts) {
  Box client = ClientBox(dpy, w);
  if (client.width <= 0 || client.height <= 0) return false;
  // Read from the root, so the image is what the screen shows, including other windows lying on
  // top. An area reaching off the screen cannot be read and counts as not drawn.
  XImage* image = XGetImage(dpy, DefaultRootWindow(dpy), client.x, client.y,
                            static_cast<unsigned>(client.width),
                            static_cast<unsigned>(client.height), AllPlanes, ZPixmap);
  if (!image) return false;
  // The mask keeps the 24 colour bits, so unused high bits cannot make equal colours differ.
  unsigned long background = XGetPixel(image, 0, 0) & 0xFFFFFF;
  auto differs = [&](const Box& part) {
    // Parts are clipped to the client area: in a 200x100 client, a part at 190,90 of 20x20 is
    // scanned over x 190 to 199 and y 90 to 99. A part wholly outside has nothing to scan and
    // counts as not drawn.
    for (int y = std::max(0, part.y); y < std::min(client.height, part.y + part.height); ++y) {
      for (int x = std::max(0, part.x); x < std::min(client.width, part.x + part.width); ++x) {
        if ((XGetPixel(image, x, y) & 0xFFFFFF) != background) return true;
      }
    }
    return false;
  };
  bool drawn = parts.empty() ? differs(Box{0, 0, client.width, client.height})
                             : std::all_of(parts.begin(), parts.end(), differs);
  XDestroyImage(image);
  return drawn;
}

unsigned long PixelAt(::Display* dpy, int x, int y) {
  XImage* image = XGetImage(dpy, DefaultRootWindow(dpy), x, y, 1, 1, AllPlanes, ZPixmap);
  // A failed read returns the same 0 as a black pixel.
  if (!image) return 0;
  unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
  XDestroyImage(image);
  return pixel;
}

std::vector<uint32_t> Pixels(::Display* dpy, const Box& area) {
  std::vector<uint32_t> pixels;
  if (area.width <= 0 || area.height <= 0) return pixels;
  XImage* image =
      XGetImage(dpy, DefaultRootWindow(dpy), area.x, area.y, static_cast<unsigned>(area.width),
                static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
  if (!image) return pixels;
  // Pixel x,y of the area ends up at index y * width + x, so 3,2 in an area 10 wide is entry 23.
  pixels.reserve(static_cast<size_t>(area.width) * area.height);
  for (int y = 0; y < area.height; ++y)
    for (int x = 0; x < area.width; ++x)
      pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
  XDestroyImage(image);
  return pixels;
}

void LoadResources(::Display* dpy, const std::string& resources) {
  Window root = DefaultRootWindow(dpy);
  if (resources.empty()) {
    XDeleteProperty(dpy, root, XA_RESOURCE_MANAGER);
  } else {
    // Xlib reads this property when a connection is opened, so it should be set before starting
    // the program that is to see it.
    XChangeProperty(dpy, root, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources.data()),
                    static_cast<int>(resources.size()));
  }
  XSync(dpy, False);
}

void SaveScreenshot(::Display* dpy, const std::string& png_path) {
  int width = DisplayWidth(dpy, DefaultScreen(dpy));
  int height = DisplayHeight(dpy, DefaultScreen(dpy));
  XImage* image = XGetImage(dpy, DefaultRootWindow(dpy), 0, 0, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (!image) throw std::runtime_error("cannot read the screen's image");
  FILE* file = std::fopen(png_path.c_str(), "wb");
  if (!file) {
    XDestroyImage(image);
    throw std::runtime_error("cannot write " + png_path + ": " + std::strerror(errno));
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here, so this must come before the first call that
  // writes. The branch releases the encoder, the file and the image before it throws.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    XDestroyImage(image);
    throw std::runtime_error("cannot encode " + png_path);
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      unsigned long p = XGetPixel(image, x, y);
      // Red sits in the high byte of the 24-bit pixel, so 0x336699 is stored as the bytes 0x33,
      // 0x66, 0x99.
      row[static_cast<size_t>(x) * 3] = static_cast<unsigned char>((p >> 16) & 0xFF);
      row[static_cast<size_t>(x) * 3 + 1] = static_cast<unsigned char>((p >> 8) & 0xFF);
      row[static_cast<size_t>(x) * 3 + 2] = static_cast<unsigned char>(p & 0xFF);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
  XDestroyImage(image);
}

std::string ArtifactPath(const std::string& file) {
  std::string dir = X11TEST_ARTIFACT_DIR;
  // Creates only the last level, so the parent must exist. The result is ignored because the
  // directory is usually there already; a real failure shows up when the file is opened.
  mkdir(dir.c_str(), 0755);
  return dir + "/" + file;
}

}  // namespace x11test
