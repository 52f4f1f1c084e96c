// A display that forwards to another and fails on request, as a lost connection or a refused
// request would: for fault-injection tests of what sits above the display.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "display/display.h"

namespace testsupport {

class FailingDisplay : public winsys::display::Display {
 public:
  enum class Fault {
    // From the failing call on, the display is gone: Pump and Wait report it, requests do
    // nothing, CreateSurface gives 0 and the clipboard reads empty. Counts every call that would
    // talk to a server (requests, Pump, Wait), not the display's own facts (screen, extents).
    kLost,
    // Only the failing request is refused: CreateSurface gives 0 or the clipboard reads empty.
    // Counts only these, the requests whose caller hears the answer (the others return nothing,
    // and a server reports their failure, if at all, long after).
    kRefused,
  };

  explicit FailingDisplay(std::unique_ptr<winsys::display::Display> inner)
      : inner_(std::move(inner)) {}

  // The `nth` counted call from now on (1: the next) fails; 0 cancels.
  void FailAt(long nth, Fault fault);
  // Calls counted so far, by the fault's way of counting.
  long Calls(Fault fault) const { return fault == Fault::kLost ? calls_ : answered_; }
  bool Failed() const { return failed_; }
  // The display this one forwards to, handed back (this one forwards nothing after).
  std::unique_ptr<winsys::display::Display> Release() { return std::move(inner_); }

  void SetEventSink(winsys::display::DisplayEvents* sink) override { inner_->SetEventSink(sink); }
  winsys::display::Rect PrimaryScreen() const override { return inner_->PrimaryScreen(); }
  winsys::display::Rect WorkArea() const override { return inner_->WorkArea(); }
  winsys::display::FrameExtents Extents(const winsys::display::FrameStyle& style) const override {
    return inner_->Extents(style);
  }
  winsys::display::SurfaceId CreateSurface(const winsys::display::FrameStyle& style,
                                           const winsys::display::Rect& client,
                                           winsys::display::SurfaceId owner) override;
  void DestroySurface(winsys::display::SurfaceId surface) override;
  void SetTitle(winsys::display::SurfaceId surface, const std::u16string& title) override;
  void SetFrameStyle(winsys::display::SurfaceId surface,
                     const winsys::display::FrameStyle& style) override;
  void SetIcon(winsys::display::SurfaceId surface, const winsys::display::Image& icon) override;
  void SetGeometry(winsys::display::SurfaceId surface,
                   const winsys::display::Rect& client) override;
  void SetShowState(winsys::display::SurfaceId surface, winsys::display::ShowState state,
                    bool activate) override;
  void Activate(winsys::display::SurfaceId surface) override;
  void Present(winsys::display::SurfaceId surface, cairo_surface_t* store,
               const winsys::display::Rect& damage) override;
  bool DeliversKeyText() const override { return inner_->DeliversKeyText(); }
  void SetClipboardText(const std::u16string& text) override;
  std::optional<std::u16string> ClipboardText(size_t max_length) override;
  bool Pump() override;
  bool Wait(int timeout_ms) override;
  void Wake() override { inner_->Wake(); }

 private:
  // Counts a call; true if it is to fail.
  bool Fails(bool answered = false);

  std::unique_ptr<winsys::display::Display> inner_;
  Fault fault_ = Fault::kRefused;
  long calls_ = 0, answered_ = 0;
  long fail_at_ = 0;  // by the fault's count; 0 for none
  bool lost_ = false;
  bool failed_ = false;
};

}  // namespace testsupport
