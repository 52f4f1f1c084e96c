// The input method's composition over the caret: with an input-method server that offers it
// (fcitx5's XIM frontend), contexts follow a spot, and the spot is the caret the core tells.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "display/x11/x11_connection.h"
#include "display/x11/x11_input.h"
#include "x11_driver.h"

extern char** environ;

namespace {

// fcitx5 with only its XIM frontend (no session bus, no panel), its configuration in the
// artefact folder, until destroyed.
class XimServer {
 public:
  explicit XimServer(const x11test::XServer& server) {
    const std::string home = x11test::ArtifactPath("xim" + server.name().substr(1));
    mkdir(home.c_str(), 0755);
    std::vector<std::string> env = {"DISPLAY=" + server.name(),
                                    "HOME=" + home,
                                    "XDG_CONFIG_HOME=" + home + "/config",
                                    "XDG_DATA_HOME=" + home + "/data",
                                    "XDG_CACHE_HOME=" + home + "/cache",
                                    "DBUS_SESSION_BUS_ADDRESS=disabled:"};
    for (char** e = environ; *e; ++e) {
      std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      if (std::none_of(env.begin(), env.end(),
                       [&](const std::string& ours) { return ours.rfind(name + "=", 0) == 0; })) {
        env.push_back(entry);
      }
    }
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = "fcitx5";
    std::string only_xim = "--disable=dbus,classicui,notificationitem,kimpanel,wayland,waylandim";
    char* argv[] = {program.data(), only_xim.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, (home + ".log").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawnp(&pid_, "fcitx5", &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::Display* dpy = server.dpy();
    const Atom selection = XInternAtom(dpy, "@server=fcitx", False);
    ready_ = pid_ > 0 &&
             x11test::WaitFor(
                 [&] {
                   auto names = x11test::AtomNames(dpy, DefaultRootWindow(dpy), "XIM_SERVERS");
                   return std::find(names.begin(), names.end(), "@server=fcitx") != names.end() &&
                          XGetSelectionOwner(dpy, selection) != None;
                 },
                 10000);
  }
  ~XimServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  XimServer(const XimServer&) = delete;
  XimServer& operator=(const XimServer&) = delete;
  bool ready() const { return ready_; }

 private:
  pid_t pid_ = -1;
  bool ready_ = false;
};

// Read back as Xlib documents it: the method hands out a copy of the point, which we free.
XPoint SpotOf(XIC context) {
  XPoint* spot = nullptr;
  XVaNestedList preedit = XVaCreateNestedList(0, XNSpotLocation, &spot, nullptr);
  XGetICValues(context, XNPreeditAttributes, preedit, nullptr);
  XFree(preedit);
  XPoint copy{-1, -1};
  if (spot) {
    copy = *spot;
    XFree(spot);
  }
  return copy;
}

// The spot told before the window's context exists, and each move after, is the context's:
// at the caret's foot, where the next character's baseline is. A window without a caret keeps
// the last spot.
TEST(X11InputMethod, ACompositionFollowsTheCaretWhereTheMethodDrawsOverTheSpot) {
  std::string missing = x11test::MissingTools(false);
  if (!missing.empty()) GTEST_SKIP() << missing;
  if (!x11test::HaveTool("fcitx5")) GTEST_SKIP() << "fcitx5 is not installed (scripts/setup.sh)";
  x11test::XServer server(false);
  XimServer xim(server);
  ASSERT_TRUE(xim.ready()) << "fcitx5 did not offer its input method";
  setenv("DISPLAY", server.name().c_str(), 1);
  setenv("XMODIFIERS", "@im=fcitx", 1);
  auto connection = std::make_unique<winsys::x11::Connection>();
  std::string error;
  ASSERT_TRUE(connection->Open(&error)) << error;
  {
    winsys::x11::InputMethod method(*connection);
    method.Open();
    EXPECT_EQ(method.style(), static_cast<XIMStyle>(XIMPreeditPosition | XIMStatusNothing));
    Window window =
        XCreateSimpleWindow(connection->dpy(), connection->root(), 0, 0, 200, 100, 0, 0, 0);
    method.SetSpot(window, winsys::display::Rect{30, 40, 31, 56});
    method.Attach(window);
    method.SetFocus(window, true);
    XIC context = method.ContextFor(window);
    ASSERT_NE(context, nullptr);
    struct Step {
      winsys::display::Rect caret;
      short x, y;
    };
    const Step steps[] = {{{30, 40, 31, 56}, 30, 56},  // as told before the context was made
                          {{120, 8, 121, 24}, 120, 24},
                          {{}, 120, 24}};  // no caret
    for (const Step& step : steps) {
      method.SetSpot(window, step.caret);
      XPoint spot = SpotOf(context);
      EXPECT_EQ(spot.x, step.x);
      EXPECT_EQ(spot.y, step.y);
    }
    method.Detach(window);
    XDestroyWindow(connection->dpy(), window);
  }
  unsetenv("XMODIFIERS");
}

// A top level shown once the method is open (a message box) maps without making its context:
// the context comes with its first focus, before any key, and stays through focus changes.
TEST(X11InputMethod, AWindowShownOnceTheMethodIsOpenGetsItsContextAtItsFirstFocus) {
  std::string missing = x11test::MissingTools(false);
  if (!missing.empty()) GTEST_SKIP() << missing;
  x11test::XServer server(false);
  setenv("DISPLAY", server.name().c_str(), 1);
  setenv("XMODIFIERS", "@im=none", 1);  // the local method: no server to wait for
  auto connection = std::make_unique<winsys::x11::Connection>();
  std::string error;
  ASSERT_TRUE(connection->Open(&error)) << error;
  {
    winsys::x11::InputMethod method(*connection);
    method.Open();
    ASSERT_NE(method.style(), 0u) << "the local input method did not open";
    Window form =
        XCreateSimpleWindow(connection->dpy(), connection->root(), 0, 0, 200, 100, 0, 0, 0);
    Window box = XCreateSimpleWindow(connection->dpy(), connection->root(), 0, 0, 100, 50, 0, 0, 0);
    method.Attach(form);
    method.Attach(box);
    EXPECT_EQ(method.ContextFor(form), nullptr);
    EXPECT_EQ(method.ContextFor(box), nullptr);
    method.SetFocus(box, true);
    XIC context = method.ContextFor(box);
    EXPECT_NE(context, nullptr);
    EXPECT_EQ(method.ContextFor(form), nullptr);
    method.SetFocus(box, false);
    method.SetFocus(form, true);
    method.SetFocus(form, false);
    method.SetFocus(box, true);
    EXPECT_EQ(method.ContextFor(box), context);
    EXPECT_NE(method.ContextFor(form), nullptr);
    method.Detach(box);
    method.Detach(form);
    EXPECT_EQ(method.ContextFor(box), nullptr);
    XDestroyWindow(connection->dpy(), box);
    XDestroyWindow(connection->dpy(), form);
  }
  unsetenv("XMODIFIERS");
}

}  // namespace
