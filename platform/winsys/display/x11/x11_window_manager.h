// The window-manager protocols (ICCCM, EWMH, Motif hints): what we tell the manager about our
// windows, what we ask of it, and what we know of it and of the screen it manages.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "display/display.h"
#include "display/x11/x11_connection.h"

namespace winsys::x11 {

// The show state the manager gives a window, and whether it has taken the window in yet
// (WM_STATE set).
struct ManagedState {
  ShowState state = ShowState::kNormal;
  bool managed = false;
};

class WindowManager {
 public:
  explicit WindowManager(Connection& x) : x_(x) {}

  // Watches the root's properties and RandR, names the leader window, and takes over the
  // launcher's startup notification (DESKTOP_STARTUP_ID, which children must not inherit).
  void Open();
  // Whether the server counts frames for the manager (XSync), so that windows offer
  // _NET_WM_SYNC_REQUEST.
  bool HasSync() const { return has_sync_; }

  // True while a manager runs (a live _NET_SUPPORTING_WM_CHECK).
  bool Running() const;
  Rect PrimaryScreen() const;
  Rect WorkArea() const;
  // The frame the manager puts around a window of `style`; nothing without a manager.
  FrameExtents Extents(const FrameStyle& style) const;

  // Our identity and protocols on a new top level: WM_CLASS, host, pid, leader, WM_PROTOCOLS.
  void Introduce(Window window) const;
  // A top level was mapped: the first one ends the launcher's startup notification.
  void OnMapped() const;
  // The user pressed a key or a button in `window` at `time`.
  void NoteUserTime(Window window, Time time) const;
  // Transient for the owner (or the leader, for an ownerless dialog).
  void SetOwner(Window window, Window owner, const FrameStyle& style) const;
  // Frame functions and decorations, size hints (fixed frames get min = max), window type.
  void ApplyStyleHints(Window window, const FrameStyle& style, const Rect& client,
                       bool set_position) const;
  // _NET_WM_STATE on a window not yet shown: modal, off the taskbar, maximised.
  void SetStateHints(Window window, const FrameStyle& style, bool maximized) const;
  // What the first showing asks for: iconic or not, focused or not; the first window shown
  // carries the launcher's startup id.
  void SetFirstShowHints(Window window, bool iconic, bool activate) const;
  // In idle time: what the first title outside Latin-1 would load.
  void PrepareTitles() const;
  void SetTitle(Window window, const std::u16string& title) const;
  void SetIcon(Window window, const display::Image& icon) const;

  // Requests to the manager about a shown window.
  void RequestMaximized(Window window, bool maximized) const;
  void RequestActivation(Window window, Window focused) const;
  void AnswerPing(const XClientMessageEvent& ping) const;

  ManagedState ReadShowState(Window window) const;
  // A shown window's _NET_FRAME_EXTENTS changed; a normal one's stands for its style.
  void NoteFrameExtents(Window window, const FrameStyle& style, bool normal) const;

  // Root property, RandR and check-window events; true when `event` was one of them.
  bool OnEvent(XEvent& event);

 private:
  bool Supports(Atom hint) const;
  Rect ReadPrimaryScreen() const;
  Rect ReadWorkArea() const;
  FrameExtents ReadFrameExtents(Window window) const;
  FrameExtents ProbeFrameExtents(const FrameStyle& style) const;
  // Sends the frame-extents questions for the first windows' styles, answered meanwhile.
  void AskFirstFrameExtents() const;
  // An unmapped window of `style` whose frame extents the manager has been asked for.
  Window NewProbe(const FrameStyle& style) const;
  void DropProbes() const;
  void SetClassHint(Window window) const;
  // A startup-notification message, in the pieces of 20 bytes a client message carries.
  void SendStartupMessage(const std::string& message) const;

  Connection& x_;
  bool has_xrandr_ = false;
  bool has_sync_ = false;
  // The launcher's startup id, until the remove message for it is out.
  mutable std::string startup_id_;
  mutable bool startup_id_set_ = false;  // on the first window shown
  int xrandr_event_base_ = 0;
  // Frame extents by the style bits that change a frame.
  mutable std::map<uint32_t, FrameExtents> extents_cache_;
  // Probe windows asked about ahead of need, by the same key, until their answer is read.
  mutable std::map<uint32_t, Window> probes_;
  mutable bool warned_extents_ = false;
  // The screen's layout, read again when RandR or the manager says it changed.
  mutable bool screen_known_ = false, work_known_ = false;
  mutable Rect screen_, work_;
  // What we know of the manager; forgotten when its check window or the root's properties
  // about it change.
  mutable bool wm_known_ = false;
  mutable Window wm_check_ = 0;
  mutable std::vector<long> wm_supported_;
  // The last few titles in their legacy encoding: each conversion opens the locale's converter
  // anew, and a program shows the same few titles again and again (a message box each click).
  struct LegacyTitle {
    std::string utf8;
    Atom encoding = None;
    std::string bytes;
  };
  mutable std::vector<LegacyTitle> legacy_titles_;
};

}  // namespace winsys::x11
