/*
 * Exchanges clipboard text with other Wayland clients through pipes. The compositor announces each
 * offer and its types, then names it as the selection or a drag; Text() asks the selection's owner
 * to write into a pipe and reads it under a deadline. In the other direction SetText() keeps the
 * text as UTF-8 and OnSend() writes it to whoever asks. Offers live in `offers_` until replaced,
 * left or closed.
 */
#include "display/wayland/wayland_clipboard.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "utf.h"

namespace winsys::wayland {
namespace {

// An owner that takes longer than this to hand over its text has none for us.
constexpr int kReadDeadlineMs = 1000;
// A reader that takes nothing for this long is given up.
constexpr int kWriteDeadlineMs = 5000;

// The monotonic clock keeps the deadlines right when the system time is changed.
int64_t NowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1000000;
}

// Reads what `fd` gives until its end, the deadline or more than `max_bytes`.
std::optional<std::string> ReadAll(int fd, size_t max_bytes) {
  std::string out;
  // One deadline covers the whole transfer, and data arriving does not extend it. Text cut off by
  // the deadline or an error is dropped, not returned in part.
  int64_t deadline = NowMs() + kReadDeadlineMs;
  char chunk[4096];
  for (;;) {
    int64_t left = deadline - NowMs();
    pollfd p{fd, POLLIN, 0};
    if (left <= 0) return std::nullopt;
    int r = poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return std::nullopt;
    ssize_t n = read(fd, chunk, sizeof(chunk));
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return out;
    // Everything is taken so that the owner finishes; only what the caller can use is kept.
    if (out.size() < max_bytes)
      out.append(chunk, std::min(static_cast<size_t>(n), max_bytes - out.size()));
  }
}

}  // namespace

// In order of preference for reading; SetText() offers all three.
const char* const kTextTypes[3] = {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain"};

// A reader that may go away: its going raises no SIGPIPE here.
void WriteText(int fd, const std::string& bytes) {
  sigset_t pipe_signal, old;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &old);
  // With a blocking descriptor a reader that stops reading would hold write() forever; this way it
  // fails with EAGAIN and the wait moves to poll(), which has a deadline.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  size_t done = 0;
  int64_t deadline = NowMs() + kWriteDeadlineMs;
  bool broken = false;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      // Progress restarts the deadline, so a slow reader can finish a long text.
      deadline = NowMs() + kWriteDeadlineMs;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      broken = errno == EPIPE;
      break;
    }
    int64_t left = deadline - NowMs();
    pollfd p{fd, POLLOUT, 0};
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) break;
  }
  if (broken) {
    // The signal is pending while blocked; take it before unblocking.
    timespec zero{0, 0};
    // The zero timeout takes the signal if it is there and never waits for it.
    sigtimedwait(&pipe_signal, nullptr, &zero);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

std::optional<std::u16string> ReceiveText(Connection& c, const std::set<std::string>& offered,
                                          const std::function<void(const char*, int)>& receive,
                                          size_t max_length) {
  const char* type = nullptr;
  for (const char* t : kTextTypes) {
    if (offered.count(t)) {
      type = t;
      break;
    }
  }
  if (!type) return std::nullopt;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  receive(type, fds[1]);
  // Our copy of the writing end must be closed, or ReadAll() would never see the end of the data.
  // libwayland holds a duplicate for the request.
  close(fds[1]);
  // ReadAll() does not flush the connection, so the request has to go out before it starts
  // waiting.
  wl_display_flush(c.display);
  // A UTF-16 unit takes at most three bytes of UTF-8 (a pair of them four).
  std::optional<std::string> bytes = ReadAll(fds[0], max_length * 3 + 4);
  close(fds[0]);
  if (!bytes) return std::nullopt;
  std::u16string text = utf::Utf8ToUtf16(*bytes);
  // With a `max_length` of 10 up to 34 bytes are kept, which as ASCII make 34 units, hence the
  // cut.
  if (text.size() > max_length) text.resize(max_length);
  return text;
}

const wl_data_device_listener Clipboard::kDeviceListener = {
    OnDataOffer, OnEnter, OnLeave, OnMotion, OnDrop, OnSelection,
};
const wl_data_offer_listener Clipboard::kOfferListener = {OnOffer, OnSourceActions, OnAction};
const wl_data_source_listener Clipboard::kSourceListener = {
    OnTarget, OnSend, OnCancelled, OnDndDropPerformed, OnDndFinished, OnSourceAction,
};

Clipboard::~Clipboard() {
  Close();
}

// Resets every pointer, so a second call, such as the destructor's, does nothing and Open() can
// start again. `selection_` and `drag_` are destroyed as entries of `offers_`.
void Clipboard::Close() {
  for (auto& [offer, types] : offers_) wl_data_offer_destroy(offer);
  offers_.clear();
  selection_ = drag_ = nullptr;
  if (source_) wl_data_source_destroy(source_);
  source_ = nullptr;
  if (device_) wl_data_device_release(device_);
  device_ = nullptr;
}

void Clipboard::Open() {
  // Does nothing until both the manager and the seat are there, or when already open.
  if (!c_.data_devices || !c_.seat || device_) return;
  device_ = wl_data_device_manager_get_data_device(c_.data_devices, c_.seat);
  wl_data_device_add_listener(device_, &kDeviceListener, this);
}

void Clipboard::OnDataOffer(void* self, wl_data_device*, wl_data_offer* offer) {
  auto* me = static_cast<Clipboard*>(self);
  // Creates the empty set of types that OnOffer() fills.
  me->offers_[offer];
  wl_data_offer_add_listener(offer, &kOfferListener, me);
}

void Clipboard::OnOffer(void* self, wl_data_offer* offer, const char* mime) {
  auto* me = static_cast<Clipboard*>(self);
  auto it = me->offers_.find(offer);
  if (it != me->offers_.end()) it->second.insert(mime);
}

void Clipboard::Forget(wl_data_offer* offer) {
  if (!offer) return;
  offers_.erase(offer);
  wl_data_offer_destroy(offer);
}

void Clipboard::OnEnter(void* self, wl_data_device*, uint32_t, wl_surface*, wl_fixed_t, wl_fixed_t,
                        wl_data_offer* offer) {
  auto* me = static_cast<Clipboard*>(self);
  if (me->drag_ != offer) me->Forget(me->drag_);
  me->drag_ = offer;
}

void Clipboard::OnLeave(void* self, wl_data_device*) {
  auto* me = static_cast<Clipboard*>(self);
  me->Forget(me->drag_);
  me->drag_ = nullptr;
}

void Clipboard::OnDrop(void* self, wl_data_device* device) {
  // Dropped data is not read; the offer is simply discarded.
  OnLeave(self, device);
}

void Clipboard::OnSelection(void* self, wl_data_device*, wl_data_offer* offer) {
  auto* me = static_cast<Clipboard*>(self);
  // A null offer means the selection is now empty.
  if (me->selection_ != offer) me->Forget(me->selection_);
  me->selection_ = offer;
}

void Clipboard::SetText(const std::u16string& text) {
  if (!c_.data_devices || !device_) return;
  if (source_) wl_data_source_destroy(source_);
  text_ = utf::Utf16ToUtf8(text);
  source_ = wl_data_device_manager_create_data_source(c_.data_devices);
  wl_data_source_add_listener(source_, &kSourceListener, this);
  for (const char* type : kTextTypes) wl_data_source_offer(source_, type);
  wl_data_device_set_selection(device_, source_, c_.serial);
}

void Clipboard::OnSend(void* self, wl_data_source* source, const char*, int32_t fd) {
  auto* me = static_cast<Clipboard*>(self);
  // A source already replaced gets no text, but the descriptor is closed either way so that the
  // reader sees the end.
  if (source == me->source_) WriteText(fd, me->text_);
  close(fd);
}

void Clipboard::OnCancelled(void* self, wl_data_source* source) {
  auto* me = static_cast<Clipboard*>(self);
  // From here on Text() reads the other owner's selection instead of `text_`.
  if (source == me->source_) me->source_ = nullptr;
  wl_data_source_destroy(source);
}

std::optional<std::u16string> Clipboard::Text(size_t max_length) {
  // Our own text is answered directly: ReadAll() dispatches no events, so OnSend() could not run
  // on a thread waiting there for it.
  if (source_) return utf::Utf8ToUtf16(text_).substr(0, max_length);
  if (!selection_) return std::nullopt;
  wl_data_offer* offer = selection_;
  return ReceiveText(
      c_, offers_[offer],
      [offer](const char* type, int fd) { wl_data_offer_receive(offer, type, fd); }, max_length);
}

}  // namespace winsys::wayland
