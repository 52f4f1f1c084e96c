/*
 * Puts text on the primary selection and reads it back, over one device on the seat. For another
 * client's text the compositor sends an offer, then its types, then names it as the selection;
 * offers_ gathers the types until Text needs them. For our own, SetText makes a source that
 * answers from text_ until it is cancelled or replaced. Open must come first: without a device
 * SetText does nothing.
 */
#include "display/wayland/wayland_primary_selection.h"

#include <unistd.h>

#include "display/wayland/wayland_clipboard.h"
#include "utf.h"

namespace winsys::wayland {

PrimarySelection::~PrimarySelection() {
  Close();
}

void PrimarySelection::Open() {
  if (!c_.primary_selections || !c_.seat || device_) return;
  // libwayland keeps the listener's address, not a copy, so it has to outlive this call.
  static const zwp_primary_selection_device_v1_listener listener = {OnDataOffer, OnSelection};
  device_ = zwp_primary_selection_device_manager_v1_get_device(c_.primary_selections, c_.seat);
  zwp_primary_selection_device_v1_add_listener(device_, &listener, this);
}

// Pointers are nulled once destroyed, so the destructor may run this again after an explicit call.
void PrimarySelection::Close() {
  for (auto& [offer, types] : offers_) zwp_primary_selection_offer_v1_destroy(offer);
  offers_.clear();
  selection_ = nullptr;
  if (source_) zwp_primary_selection_source_v1_destroy(source_);
  source_ = nullptr;
  if (device_) zwp_primary_selection_device_v1_destroy(device_);
  device_ = nullptr;
}

void PrimarySelection::OnDataOffer(void* self, zwp_primary_selection_device_v1*,
                                   zwp_primary_selection_offer_v1* offer) {
  static const zwp_primary_selection_offer_v1_listener listener = {OnOffer};
  auto* me = static_cast<PrimarySelection*>(self);
  // Makes an empty entry now, because OnOffer adds types only to offers it finds here.
  me->offers_[offer];
  zwp_primary_selection_offer_v1_add_listener(offer, &listener, me);
}

void PrimarySelection::OnOffer(void* self, zwp_primary_selection_offer_v1* offer,
                               const char* mime) {
  auto* me = static_cast<PrimarySelection*>(self);
  auto it = me->offers_.find(offer);
  if (it != me->offers_.end()) it->second.insert(mime);
}

void PrimarySelection::Forget(zwp_primary_selection_offer_v1* offer) {
  if (!offer) return;
  offers_.erase(offer);
  zwp_primary_selection_offer_v1_destroy(offer);
}

void PrimarySelection::OnSelection(void* self, zwp_primary_selection_device_v1*,
                                   zwp_primary_selection_offer_v1* offer) {
  auto* me = static_cast<PrimarySelection*>(self);
  // The previous offer is of no use once another is named, or none (null). The test keeps an offer
  // named twice from being destroyed while in use.
  if (me->selection_ != offer) me->Forget(me->selection_);
  me->selection_ = offer;
}

void PrimarySelection::SetText(const std::u16string& text) {
  if (!device_) return;
  static const zwp_primary_selection_source_v1_listener listener = {OnSend, OnCancelled};
  if (source_) zwp_primary_selection_source_v1_destroy(source_);
  text_ = utf::Utf16ToUtf8(text);
  source_ = zwp_primary_selection_device_manager_v1_create_source(c_.primary_selections);
  zwp_primary_selection_source_v1_add_listener(source_, &listener, this);
  for (const char* type : kTextTypes) zwp_primary_selection_source_v1_offer(source_, type);
  // A selection is the user's doing: the latest input event names it.
  zwp_primary_selection_device_v1_set_selection(device_, source_, c_.serial);
}

void PrimarySelection::OnSend(void* self, zwp_primary_selection_source_v1* source, const char*,
                              int32_t fd) {
  auto* me = static_cast<PrimarySelection*>(self);
  if (source == me->source_) WriteText(fd, me->text_);
  close(fd);
}

void PrimarySelection::OnCancelled(void* self, zwp_primary_selection_source_v1* source) {
  auto* me = static_cast<PrimarySelection*>(self);
  // With source_ cleared, Text turns to the compositor's offer again.
  if (source == me->source_) me->source_ = nullptr;
  zwp_primary_selection_source_v1_destroy(source);
}

std::optional<std::u16string> PrimarySelection::Text(size_t max_length) {
  // Our own text needs no trip through the compositor, which would only come back to OnSend.
  if (source_) return utf::Utf8ToUtf16(text_).substr(0, max_length);
  if (!selection_) return std::nullopt;
  zwp_primary_selection_offer_v1* offer = selection_;
  return ReceiveText(
      c_, offers_[offer],
      [offer](const char* type, int fd) {
        zwp_primary_selection_offer_v1_receive(offer, type, fd);
      },
      max_length);
}

}  // namespace winsys::wayland
