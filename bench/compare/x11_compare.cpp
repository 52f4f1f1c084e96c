// Whole programs side by side on one private Xvfb (with openbox unless --no-wm), run after run
// interleaved, the order turned by one each run, after one warm-up run of each that is dropped:
// exec -> the form's window mapped, its memory and libraries once it waits, its processor time
// and wake-ups over an idle interval, the first click on Button1 -> the result box mapped, the
// idle interval again with the box open, and the second click (the box closed in between by
// its close request). Medians are printed, and each figure as a ratio to the first program's
// (the floor).
//
//   x11_compare [--no-wm] [--runs N] [--idle-ms MS] [--beside COMMAND] LABEL=COMMAND...
//
// COMMAND runs through /bin/sh (exec), so it may carry arguments and variables; every program
// must show a window titled "Form1" whose Button1 (client 24,11, 75x25) opens "テスト結果".
// --beside starts one more command on the display before the warm-up runs and keeps it for the
// whole comparison, its standard input open until the end: what every program shares and should
// find already running (under Wine, a process that keeps the prefix's desktop process alive
// between runs), so that none of them pays for starting it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "x11_driver.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kFormTitle = "Form1";
constexpr const char* kBoxTitle = "テスト結果";
constexpr int kDeadlineMs = 20000;

double MsBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// ---- what /proc tells of a process ----------------------------------------------------------

struct Memory {
  long rss_kb = 0, pss_kb = 0, anon_kb = 0, libraries = 0;
};

Memory MemoryOf(pid_t pid) {
  Memory m;
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  long value;
  std::string unit;
  std::string line;
  while (std::getline(rollup, line)) {
    std::istringstream in(line);
    if (!(in >> key >> value)) continue;
    if (key == "Rss:") m.rss_kb = value;
    if (key == "Pss:") m.pss_kb = value;
    if (key == "Anonymous:") m.anon_kb = value;
  }
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::set<std::string> libraries;
  while (std::getline(maps, line)) {
    size_t slash = line.find('/');
    if (slash == std::string::npos) continue;
    std::string path = line.substr(slash);
    // A Windows program under Wine maps its DLLs as files too; they count as its libraries.
    bool dll = path.size() > 4 && path.compare(path.size() - 4, 4, ".dll") == 0;
    if (dll || path.find(".so") != std::string::npos) libraries.insert(path);
  }
  m.libraries = static_cast<long>(libraries.size());
  return m;
}

// Processor ticks (user + system) and context switches (voluntary + not) so far.
struct Activity {
  long ticks = 0, switches = 0;
};

Activity ActivityOf(pid_t pid) {
  Activity a;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t close = text.rfind(')');  // the command's name may hold spaces
  if (close != std::string::npos) {
    std::istringstream in(text.substr(close + 2));
    std::vector<std::string> fields;
    std::string f;
    while (in >> f) fields.push_back(f);
    // Fields from the state on: utime and stime are the 12th and 13th.
    if (fields.size() > 12) a.ticks = std::atol(fields[11].c_str()) + std::atol(fields[12].c_str());
  }
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.find("ctxt_switches:") != std::string::npos)
      a.switches += std::atol(line.c_str() + line.find(':') + 1);
  }
  return a;
}

// ---- windows ---------------------------------------------------------------------------------

std::string TitleOf(::Display* dpy, Window w) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string title;
  for (const char* name : {"_NET_WM_NAME", "WM_NAME"}) {
    if (XGetWindowProperty(dpy, w, XInternAtom(dpy, name, False), 0, 256, False, AnyPropertyType,
                           &type, &format, &count, &after, &data) == Success &&
        data) {
      title.assign(reinterpret_cast<char*>(data), count);
      XFree(data);
      data = nullptr;
      if (!title.empty()) break;
    }
  }
  return title;
}

// `w` itself or, under a manager, the client inside its frame, when titled `title`.
Window Titled(::Display* dpy, Window w, const std::string& title, int depth = 0) {
  if (TitleOf(dpy, w) == title) return w;
  if (depth == 3) return 0;
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  Window found = 0;
  if (XQueryTree(dpy, w, &root, &parent, &children, &n)) {
    for (unsigned i = 0; i < n && !found; ++i) found = Titled(dpy, children[i], title, depth + 1);
    if (children) XFree(children);
  }
  return found;
}

// The server's events about the root's children, as they come: a window mapped, unmapped or
// destroyed. Errors about windows gone meanwhile are expected and ignored.
class Watcher {
 public:
  explicit Watcher(::Display* dpy) : dpy_(dpy) {
    XSelectInput(dpy_, DefaultRootWindow(dpy_), SubstructureNotifyMask);
    XSync(dpy_, True);
    XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
  }

  // Waits for a top level holding a window titled `title` to be mapped; returns that window
  // and the moment its map was heard of (0 when the deadline passed).
  Window WaitMapped(const std::string& title, Clock::time_point* when) {
    Window found = 0;
    Next([&](const XEvent& e) {
      if (e.type != MapNotify) return false;
      found = Titled(dpy_, e.xmap.window, title);
      if (found) {
        *when = Clock::now();
        top_of_[found] = e.xmap.window;
      }
      return found != 0;
    });
    return found;
  }

  // Waits for the top level of `w` to go (unmapped or destroyed).
  bool WaitGone(Window w) {
    Window top = top_of_.count(w) ? top_of_[w] : w;
    return Next([&](const XEvent& e) {
      return (e.type == UnmapNotify && e.xunmap.window == top) ||
             (e.type == DestroyNotify && e.xdestroywindow.window == top);
    });
  }

 private:
  template <typename F>
  bool Next(F done) {
    Clock::time_point end = Clock::now() + std::chrono::milliseconds(kDeadlineMs);
    for (;;) {
      while (XPending(dpy_)) {
        XEvent e;
        XNextEvent(dpy_, &e);
        if (done(e)) return true;
      }
      int left = static_cast<int>(MsBetween(Clock::now(), end));
      if (left <= 0) return false;
      pollfd fd{ConnectionNumber(dpy_), POLLIN, 0};
      poll(&fd, 1, left);
    }
  }

  ::Display* dpy_;
  std::map<Window, Window> top_of_;
};

void Click(::Display* dpy, Window client, int x, int y) {
  Window child;
  int rx = 0, ry = 0;
  XTranslateCoordinates(dpy, client, DefaultRootWindow(dpy), x, y, &rx, &ry, &child);
  XTestFakeMotionEvent(dpy, -1, rx, ry, CurrentTime);
  XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
  XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
  XFlush(dpy);
}

void AskToClose(::Display* dpy, Window w) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy, w, False, NoEventMask, &e);
  XFlush(dpy);
}

// ---- one run of one program -------------------------------------------------------------------

struct Run {
  double map_ms = -1, click_ms = -1, click2_ms = -1;
  Memory memory;
  Activity idle, idle_box;
  bool ok = false;
};

// Waits until the process sleeps in the kernel (its state 'S'), as a program does once it has
// done what an event asked of it.
void WaitAsleep(pid_t pid) {
  Clock::time_point end = Clock::now() + std::chrono::milliseconds(kDeadlineMs);
  int asleep = 0;
  while (Clock::now() < end && asleep < 20) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');
    bool sleeping = close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S';
    asleep = sleeping ? asleep + 1 : 0;
    usleep(5000);
  }
}

Activity IdleOver(pid_t pid, int idle_ms) {
  Activity before = ActivityOf(pid);
  usleep(static_cast<useconds_t>(idle_ms) * 1000);
  Activity after = ActivityOf(pid);
  return {after.ticks - before.ticks, after.switches - before.switches};
}

Run RunOnce(const x11test::XServer& server, const std::string& command, int idle_ms) {
  ::Display* dpy = server.dpy();
  Watcher watcher(dpy);
  Run run;
  Clock::time_point start = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    setenv("DISPLAY", server.name().c_str(), 1);
    setenv("WINSYS_DISPLAY", "x11", 1);
    execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  Clock::time_point mapped, box_mapped;
  Window form = watcher.WaitMapped(kFormTitle, &mapped);
  if (form) {
    run.map_ms = MsBetween(start, mapped);
    WaitAsleep(pid);
    run.memory = MemoryOf(pid);
    run.idle = IdleOver(pid, idle_ms);
    Clock::time_point clicked = Clock::now();
    Click(dpy, form, 24 + 37, 11 + 12);
    Window box = watcher.WaitMapped(kBoxTitle, &box_mapped);
    if (box) {
      run.click_ms = MsBetween(clicked, box_mapped);
      WaitAsleep(pid);
      run.idle_box = IdleOver(pid, idle_ms);
      AskToClose(dpy, box);
      if (watcher.WaitGone(box)) {
        WaitAsleep(pid);
        clicked = Clock::now();
        Click(dpy, form, 24 + 37, 11 + 12);
        if (watcher.WaitMapped(kBoxTitle, &box_mapped)) {
          run.click2_ms = MsBetween(clicked, box_mapped);
          run.ok = true;
        }
      }
    }
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  XSync(dpy, True);  // what the ended program's windows sent is of no interest
  return run;
}

// The --beside command: started on the server's display with a pipe for its standard input, and
// ended when the object goes: the pipe closed, SIGTERM if it is still there after the deadline.
class Beside {
 public:
  Beside(const x11test::XServer& server, const std::string& command) {
    if (command.empty()) return;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[0], 0);
      close(fds[0]);
      close(fds[1]);
      setenv("DISPLAY", server.name().c_str(), 1);
      execl("/bin/sh", "sh", "-c", ("exec " + command + " >/dev/null 2>&1").c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[0]);
    stdin_ = fds[1];
  }
  // A command that ends at the end of its input is given the time to end by itself, so that
  // what it tidies up (under Wine, the desktop process's windows) goes before the server does.
  ~Beside() {
    if (stdin_ >= 0) close(stdin_);
    if (pid_ <= 0) return;
    // Its process descriptor becomes readable when it ends.
    int ended = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    if (ended >= 0) {
      pollfd p = {ended, POLLIN, 0};
      poll(&p, 1, kDeadlineMs);
      close(ended);
    }
    if (waitpid(pid_, nullptr, WNOHANG) == 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  Beside(const Beside&) = delete;
  Beside& operator=(const Beside&) = delete;

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
};

double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int Usage() {
  std::fprintf(stderr,
               "usage: x11_compare [--no-wm] [--runs N] [--idle-ms MS] [--beside COMMAND]\n"
               "                   LABEL=COMMAND...\n"
               "  the first program is the floor that the others are compared with\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool wm = true;
  int runs = 10, idle_ms = 3000;
  std::string beside;
  std::vector<std::pair<std::string, std::string>> programs;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--no-wm") {
      wm = false;
    } else if (a == "--runs" && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else if (a == "--idle-ms" && i + 1 < argc) {
      idle_ms = std::atoi(argv[++i]);
    } else if (a == "--beside" && i + 1 < argc) {
      beside = argv[++i];
    } else if (a.find('=') != std::string::npos && a[0] != '-') {
      programs.emplace_back(a.substr(0, a.find('=')), a.substr(a.find('=') + 1));
    } else {
      return Usage();
    }
  }
  if (programs.empty() || runs < 1) return Usage();
  std::string missing = x11test::MissingTools(wm);
  if (!missing.empty()) {
    std::fprintf(stderr, "x11_compare: %s\n", missing.c_str());
    return 3;
  }
  x11test::XServer server(wm);
  Beside shared(server, beside);
  const size_t n = programs.size();
  std::vector<std::vector<Run>> results(n);
  for (int r = -1; r < runs; ++r) {
    for (size_t k = 0; k < n; ++k) {
      size_t p = (k + static_cast<size_t>(std::max(r, 0))) % n;
      Run run = RunOnce(server, programs[p].second, r < 0 ? 300 : idle_ms);
      if (!run.ok)
        std::fprintf(stderr, "x11_compare: %s: run %d incomplete\n", programs[p].first.c_str(), r);
      if (r >= 0) results[p].push_back(run);
    }
  }

  struct Figure {
    const char* name;
    double (*of)(const Run&);
  };
  const Figure figures[] = {
      {"exec -> mapped, ms", [](const Run& x) { return x.map_ms; }},
      {"click -> box, first, ms", [](const Run& x) { return x.click_ms; }},
      {"click -> box, second, ms", [](const Run& x) { return x.click2_ms; }},
      {"resident, MB", [](const Run& x) { return x.memory.rss_kb / 1024.0; }},
      {"proportional, MB", [](const Run& x) { return x.memory.pss_kb / 1024.0; }},
      {"anonymous, MB", [](const Run& x) { return x.memory.anon_kb / 1024.0; }},
      {"shared libraries", [](const Run& x) { return double(x.memory.libraries); }},
      {"idle ticks / switches", [](const Run& x) { return double(x.idle.ticks); }},
      {"same, box open", [](const Run& x) { return double(x.idle_box.ticks); }},
  };
  std::printf("%s, %d runs each, interleaved; medians (ratio to %s)\n\n",
              wm ? "openbox" : "no window manager", runs, programs[0].first.c_str());
  std::printf("| figure |");
  for (auto& [label, command] : programs) std::printf(" %s |", label.c_str());
  std::printf("\n|---|");
  for (size_t k = 0; k < n; ++k) std::printf("---|");
  std::printf("\n");
  for (size_t f = 0; f < std::size(figures); ++f) {
    std::printf("| %s |", figures[f].name);
    std::vector<double> medians;
    for (size_t k = 0; k < n; ++k) {
      std::vector<double> v;
      for (const Run& x : results[k])
        if (x.ok) v.push_back(figures[f].of(x));
      medians.push_back(Median(v));
    }
    for (size_t k = 0; k < n; ++k) {
      bool idle = f >= 7;
      if (idle) {
        // Ticks and switches over the interval, the worst run: one wake-up is one too many.
        long ticks = 0, switches = 0;
        for (const Run& x : results[k]) {
          const Activity& a = f == 7 ? x.idle : x.idle_box;
          ticks = std::max(ticks, a.ticks);
          switches = std::max(switches, a.switches);
        }
        std::printf(" %ld / %ld |", ticks, switches);
      } else if (k == 0 || medians[0] <= 0) {
        std::printf(" %.1f |", medians[k]);
      } else {
        std::printf(" %.1f (%.2fx) |", medians[k], medians[k] / medians[0]);
      }
    }
    std::printf("\n");
  }
  return 0;
}
