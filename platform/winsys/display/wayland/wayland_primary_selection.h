// The primary selection through zwp_primary_selection_device_v1, where the compositor offers
// it: the text the user selected last, offered as the clipboard's is, and another client's read
// the same way.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>

#include "display/wayland/wayland_connection.h"

namespace winsys::wayland {

class PrimarySelection {
 public:
  explicit PrimarySelection(Connection& c) : c_(c) {}
  ~PrimarySelection();
  PrimarySelection(const PrimarySelection&) = delete;
  PrimarySelection& operator=(const PrimarySelection&) = delete;

  // Once the seat is known; nothing happens without the compositor's manager.
  void Open();
  // Lets go of everything on the compositor; before the connection closes.
  void Close();
  void SetText(const std::u16string& text);
  std::optional<std::u16string> Text(size_t max_length);

 private:
  static void OnDataOffer(void* self, zwp_primary_selection_device_v1*,
                          zwp_primary_selection_offer_v1* offer);
  static void OnSelection(void* self, zwp_primary_selection_device_v1*,
                          zwp_primary_selection_offer_v1* offer);
  static void OnOffer(void* self, zwp_primary_selection_offer_v1* offer, const char* mime);
  static void OnSend(void* self, zwp_primary_selection_source_v1* source, const char* mime,
                     int32_t fd);
  static void OnCancelled(void* self, zwp_primary_selection_source_v1* source);

  void Forget(zwp_primary_selection_offer_v1* offer);

  Connection& c_;
  zwp_primary_selection_device_v1* device_ = nullptr;
  std::map<zwp_primary_selection_offer_v1*, std::set<std::string>> offers_;  // their types
  zwp_primary_selection_offer_v1* selection_ = nullptr;
  zwp_primary_selection_source_v1* source_ = nullptr;  // ours while we hold the selection
  std::string text_;                                   // what it offers, in UTF-8
};

}  // namespace winsys::wayland
