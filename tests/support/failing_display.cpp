/*
 * Wraps another display, inner_, and makes chosen calls fail so that tests can see how their
 * callers cope. FailAt picks the call, and the forwarding methods ask Fails first, which counts
 * the call and decides its fate. A failing call normally never reaches inner_; DestroySurface is
 * the exception.
 */
#include "failing_display.h"

namespace testsupport {

namespace display = winsys::display;

// Counts from the calls already made: if Calls gives 5, an nth of 2 sets fail_at_ to 7. Zero or
// less plans no failure, but does not bring back a lost display.
void FailingDisplay::FailAt(long nth, Fault fault) {
  fault_ = fault;
  fail_at_ = nth > 0 ? Calls(fault) + nth : 0;
}

// Counts before comparing, so an nth of 1 hits the very next call. A kRefused fault passes over
// calls that are not answered; kLost also sets lost_, after which every call fails.
bool FailingDisplay::Fails(bool answered) {
  ++calls_;
  if (answered) ++answered_;
  if (lost_) return true;
  if (!fail_at_ || (fault_ == Fault::kRefused && !answered)) return false;
  if (Calls(fault_) != fail_at_) return false;
  failed_ = true;
  if (fault_ == Fault::kLost) lost_ = true;
  return true;
}

display::SurfaceId FailingDisplay::CreateSurface(const display::FrameStyle& style,
                                                 const display::Rect& client,
                                                 display::SurfaceId owner) {
  // Surface 0 stands for the refused request.
  return Fails(true) ? 0 : inner_->CreateSurface(style, client, owner);
}

void FailingDisplay::DestroySurface(display::SurfaceId surface) {
  // Whatever happens to the request, the server forgets a dead client's windows; the headless
  // display below must not keep them either, or a test would count them as leaked.
  Fails();
  inner_->DestroySurface(surface);
}

void FailingDisplay::SetTitle(display::SurfaceId surface, const std::u16string& title) {
  if (!Fails()) inner_->SetTitle(surface, title);
}

void FailingDisplay::SetFrameStyle(display::SurfaceId surface, const display::FrameStyle& style) {
  if (!Fails()) inner_->SetFrameStyle(surface, style);
}

void FailingDisplay::SetIcon(display::SurfaceId surface, const display::Image& icon) {
  if (!Fails()) inner_->SetIcon(surface, icon);
}

void FailingDisplay::SetGeometry(display::SurfaceId surface, const display::Rect& client) {
  if (!Fails()) inner_->SetGeometry(surface, client);
}

void FailingDisplay::SetShowState(display::SurfaceId surface, display::ShowState state,
                                  bool activate) {
  if (!Fails()) inner_->SetShowState(surface, state, activate);
}

void FailingDisplay::Activate(display::SurfaceId surface) {
  if (!Fails()) inner_->Activate(surface);
}

void FailingDisplay::Present(display::SurfaceId surface, cairo_surface_t* store,
                             const display::Rect& damage) {
  if (!Fails()) inner_->Present(surface, store, damage);
}

void FailingDisplay::SetClipboardText(const std::u16string& text) {
  if (!Fails()) inner_->SetClipboardText(text);
}

// A failing read is no text at all, as an owner that never answers gives.
std::optional<std::u16string> FailingDisplay::ClipboardText(size_t max_length) {
  if (Fails(true)) return std::nullopt;
  return inner_->ClipboardText(max_length);
}

bool FailingDisplay::Pump() {
  return Fails() ? false : inner_->Pump();
}

bool FailingDisplay::Wait(int timeout_ms) {
  return Fails() ? false : inner_->Wait(timeout_ms);
}

}  // namespace testsupport
