// What the pieces of the X11 display share: the connection to the server, its atoms, its
// error handling and the few round trips every piece needs.
#pragma once

#include <X11/Xlib.h>

#include <array>
#include <functional>
#include <list>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "display/display.h"

namespace winsys::x11 {

using display::DisplayEvents;
using display::FrameExtents;
using display::FrameStyle;
using display::Rect;
using display::ShowState;
using display::SurfaceId;

// What every top-level window listens to (an input context may add its own events).
constexpr long kSurfaceEvents = ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask |
                                ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                                EnterWindowMask | LeaveWindowMask | FocusChangeMask |
                                PropertyChangeMask;

// How long to wait for a window manager's or a selection owner's answer.
constexpr int kFrameExtentsWaitMs = 500;
constexpr int kSelectionWaitMs = 1000;

enum AtomIndex {
  kWmProtocols,
  kWmDeleteWindow,
  kWmState,
  kWmChangeState,
  kWmClientLeader,
  kNetWmPing,
  kNetWmName,
  kNetWmIconName,
  kNetWmIcon,
  kNetWmPid,
  kNetWmUserTime,
  kNetWmSyncRequest,
  kNetWmSyncRequestCounter,
  kNetStartupId,
  kNetStartupInfoBegin,
  kNetStartupInfo,
  kNetWmWindowType,
  kNetWmWindowTypeNormal,
  kNetWmWindowTypeDialog,
  kNetWmState,
  kNetWmStateModal,
  kNetWmStateSkipTaskbar,
  kNetWmStateMaximizedVert,
  kNetWmStateMaximizedHorz,
  kNetWmStateHidden,
  kNetFrameExtents,
  kNetRequestFrameExtents,
  kNetSupported,
  kNetSupportingWmCheck,
  kNetWorkarea,
  kNetCurrentDesktop,
  kNetActiveWindow,
  kMotifWmHints,
  kUtf8String,
  // Interned with the rest, so that Xlib's cache has it: a title the ICCCM encodes this way
  // (any outside Latin-1) then costs no round trip of its own.
  kCompoundText,
  kClipboard,
  kPrimary,
  kTargets,
  kText,
  kIncr,
  kSelectionProperty,
  kTimestampProperty,
  kAtomCount
};

// The executable's name: WM_CLASS and the prefix of our diagnostics.
const std::string& ProgramName();

inline bool SameRect(const Rect& a, const Rect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

Rect Intersect(const Rect& a, const Rect& b);

class Connection {
 public:
  Connection() = default;
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Connects to $DISPLAY and creates the hidden leader window. Says why not in `error`.
  bool Open(std::string* error);

  ::Display* dpy() const { return dpy_; }
  int screen_number() const { return screen_number_; }
  Window root() const { return root_; }
  // Hidden: group leader, selection owner, timestamp source.
  Window leader() const { return leader_; }
  Visual* visual() const { return visual_; }
  int depth() const { return depth_; }
  Atom atom(AtomIndex index) const { return atoms_[index]; }

  // Device pixels per logical pixel (x11_scale.h), set once after connecting: the display's
  // interface speaks logical pixels, the server device ones.
  int scale() const { return scale_; }
  void SetScale(int scale) { scale_ = scale; }
  int ToDevice(int logical) const { return logical * scale_; }
  Rect ToDevice(const Rect& logical) const;
  // Floors, so that a device pixel lies in the logical pixel that holds it.
  int ToLogical(int device) const;
  // The logical area that covers a device one (near edges floored, far ones rounded up).
  Rect CoveringLogical(const Rect& device) const;
  // The logical area wholly inside a device one.
  Rect InsideLogical(const Rect& device) const;

  // Once lost, nothing may touch Xlib again.
  bool lost() const { return lost_; }
  void MarkLost() const { lost_ = true; }
  // The connection is gone when the socket reports a hang-up or end of file.
  bool Broken() const;

  // Waits for an event matching `match` (left in order for everything else), up to `timeout_ms`.
  bool WaitForEvent(const std::function<bool(const XEvent&)>& match, int timeout_ms,
                    XEvent* out) const;

  std::vector<long> GetCardinals(Window window, Atom property, Atom type) const;
  void SetCardinals(Window window, Atom property, Atom type, const std::vector<long>& values) const;
  // A client message to the window manager, as the EWMH asks for them.
  void SendToRoot(XEvent& message) const;

  // The latest server time we saw: of the user's last action, or one we asked for.
  Time latest_time() const { return latest_time_; }
  void NoteTime(Time time) { latest_time_ = time; }
  // The latest time, else a fresh timestamp from the server (a round trip).
  Time ServerTime();

  // Protocol errors of requests outside an ErrorTrap: printed once per request code.
  void OnProtocolError(const XErrorEvent& error);

 private:
  friend class ErrorTrap;

  ::Display* dpy_ = nullptr;
  int screen_number_ = 0;
  Window root_ = 0;
  Window leader_ = 0;
  Visual* visual_ = nullptr;
  int depth_ = 0;
  int scale_ = 1;
  mutable bool lost_ = false;
  std::array<Atom, kAtomCount> atoms_{};
  // Serial ranges whose errors are expected; open-ended while their trap lives.
  mutable std::list<std::pair<unsigned long, unsigned long>> ignored_;
  std::set<int> reported_requests_;
  Time latest_time_ = CurrentTime;
};

// Ignores the protocol errors of the requests made while it lives (by their serial numbers, as
// errors of earlier requests may arrive meanwhile), for requests on windows that may vanish.
class ErrorTrap {
 public:
  explicit ErrorTrap(const Connection& connection);
  ~ErrorTrap();
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

 private:
  const Connection& connection_;
  std::list<std::pair<unsigned long, unsigned long>>::iterator range_;
};

}  // namespace winsys::x11
