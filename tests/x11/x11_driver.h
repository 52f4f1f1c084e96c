// Drives programs on a private X server from outside, as a user and a window manager would:
// starts Xvfb (optionally with openbox), finds windows, reads their properties, clicks and types
// through XTest, reads the clipboard, saves screenshots.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <cstdint>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace x11test {

struct Box {
  int x = 0, y = 0, width = 0, height = 0;
};

// Why these tests cannot run here (a missing tool), or empty when they can.
std::string MissingTools(bool window_manager);
// Whether `tool` is on the PATH.
bool HaveTool(const std::string& tool);

// A private X server for one test, on the first free display number.
class XServer {
 public:
  // Throws std::runtime_error when the server or the window manager does not come up.
  explicit XServer(bool window_manager, int width = 1280, int height = 1024);
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  const std::string& name() const { return name_; }  // e.g. ":7"
  ::Display* dpy() const { return dpy_; }
  bool window_manager() const { return wm_pid_ > 0; }
  // Ends the server abruptly, as a crash would.
  void Kill();

 private:
  std::string name_;
  pid_t server_pid_ = -1;
  pid_t wm_pid_ = -1;
  ::Display* dpy_ = nullptr;
};

// An input-method server on the server (fcitx5's XIM frontend, with its own configuration in the
// artefact folder), for as long as the object lives. Programs use it with `env()` added to theirs.
class InputMethodServer {
 public:
  // Why none can run here, or empty when one can.
  static std::string Missing();
  // Throws std::runtime_error when it does not announce itself on the server within 10 s.
  explicit InputMethodServer(const XServer& server);
  ~InputMethodServer();
  InputMethodServer(const InputMethodServer&) = delete;
  InputMethodServer& operator=(const InputMethodServer&) = delete;

  std::map<std::string, std::string> env() const { return {{"XMODIFIERS", "@im=fcitx"}}; }
  // How many key events (presses and releases) programs have handed it so far.
  int KeyEventsSeen() const;
  // How many input contexts programs have made with it so far (one per top level, made once the
  // program has opened its input method).
  int ContextsCreated() const;

 private:
  pid_t pid_ = -1;
  std::string log_;
};

// A program started on the server, its standard error kept in a file.
class Program {
 public:
  // `env` entries are added to (or, with an empty value, removed from) the environment.
  Program(const std::string& path, const XServer& server,
          const std::map<std::string, std::string>& env, const std::string& stderr_path);
  // On whatever `display` names, which need not exist.
  Program(const std::string& path, const std::string& display,
          const std::map<std::string, std::string>& env, const std::string& stderr_path);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  pid_t pid() const { return pid_; }
  // Waits up to `timeout_ms` for the exit; true and the exit code (or 128 + signal) if it ended.
  bool WaitExit(int timeout_ms, int* code);
  std::string Stderr() const;

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  std::string stderr_path_;
};

// Runs a tool (e.g. xdotool) on the server and returns its exit code.
int RunTool(const XServer& server, const std::vector<std::string>& argv);

// Waits until `done` holds, checking every few milliseconds, up to `timeout_ms`.
bool WaitFor(const std::function<bool()>& done, int timeout_ms);

// Client windows (the program's own, not frames) titled `title` that are shown: viewable, or
// iconic under a window manager.
bool Viewable(::Display* dpy, Window w);
std::vector<Window> FindShown(::Display* dpy, const std::string& title);
Window WaitForWindow(::Display* dpy, const std::string& title, int timeout_ms = 5000);

std::string Title(::Display* dpy, Window w);  // _NET_WM_NAME, else WM_NAME
std::string TextProperty(::Display* dpy, Window w, const char* property);
std::vector<long> Longs(::Display* dpy, Window w, const char* property);
std::vector<std::string> AtomNames(::Display* dpy, Window w, const char* property);
bool HasAtom(::Display* dpy, Window w, const char* property, const char* value);
Window TransientFor(::Display* dpy, Window w);
// The client area in root coordinates, and with the frame the window manager reports.
Box ClientBox(::Display* dpy, Window w);
Box FrameBox(::Display* dpy, Window w);
// The primary output's rectangle (the root window's when RandR names none).
Box PrimaryScreen(::Display* dpy);

// The root's child (a frame, or a client without a manager) that shows at root point x,y, and
// the one that holds `client`.
Window TopLevelAt(::Display* dpy, int x, int y);
Window TopLevelOf(::Display* dpy, Window client);

// The window that has the keyboard focus (None, PointerRoot or a window).
Window FocusedWindow(::Display* dpy);
// Asks the window manager to activate `w`, as a taskbar or pager does (_NET_ACTIVE_WINDOW).
void RequestActivation(::Display* dpy, Window w);
// The window the manager reports as active (the root's _NET_ACTIVE_WINDOW), or 0.
Window ActiveWindow(::Display* dpy);

// Input through XTest, at root coordinates.
void MovePointer(::Display* dpy, int x, int y);
void Click(::Display* dpy, int x, int y, unsigned button = 1);
// Presses and releases a key by keysym, holding the given modifier keysyms.
void Tap(::Display* dpy, unsigned long keysym, const std::vector<unsigned long>& held = {});
// Sends WM_DELETE_WINDOW as a window manager does for the close box.
void SendClose(::Display* dpy, Window w);

// The CLIPBOARD's (or another selection's) text as UTF-8, or empty when nobody answers within
// `timeout_ms`.
std::string ReadClipboard(::Display* dpy, int timeout_ms = 2000,
                          const char* selection = "CLIPBOARD");
// Owns `selection` with a UTF-8 text on a window of its own, as another program whose text the
// user selected, until destroyed. Requests are answered only inside Serve.
class SelectionOwner {
 public:
  SelectionOwner(::Display* dpy, const char* selection, std::string text);
  ~SelectionOwner();
  SelectionOwner(const SelectionOwner&) = delete;
  SelectionOwner& operator=(const SelectionOwner&) = delete;
  // Answers the requests that have arrived; how many were answered with the text so far.
  int Serve();

 private:
  ::Display* dpy_;
  Window window_;
  std::string text_;
  int answered_ = 0;
};

// The names of the targets the CLIPBOARD's owner offers.
std::vector<std::string> ClipboardTargets(::Display* dpy, int timeout_ms = 2000);

// Whether `w` shows what its program drew: each of `parts` (client coordinates; the whole client
// area when none are given) holds a colour other than the background at the client's corner. A
// window that has drawn nothing yet shows one colour (the frame's or the screen's beneath).
bool Drawn(::Display* dpy, Window w, const std::vector<Box>& parts = {});

// The pixel at root coordinates as 0xRRGGBB.
unsigned long PixelAt(::Display* dpy, int x, int y);
// A root area's pixels as 0xRRGGBB, row-major; empty when it cannot be read.
std::vector<uint32_t> Pixels(::Display* dpy, const Box& area);

// Replaces the root's resource database (RESOURCE_MANAGER), as `xrdb -load` does; an empty text
// removes it.
void LoadResources(::Display* dpy, const std::string& resources);
// Saves the whole screen as a PNG; throws std::runtime_error when writing fails.
void SaveScreenshot(::Display* dpy, const std::string& png_path);

// Where the tests leave screenshots and logs (under the build tree).
std::string ArtifactPath(const std::string& file);

}  // namespace x11test
