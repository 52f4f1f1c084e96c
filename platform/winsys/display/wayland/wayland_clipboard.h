// The clipboard through wl_data_device: our own text offered as UTF-8 while we hold the
// selection, another client's read through a pipe with a deadline.
#pragma once

#include <wayland-client.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "display/wayland/wayland_connection.h"

namespace winsys::wayland {

// What the clipboard and the primary selection share: the text types we offer (the best
// first), our text written to a reader, another client's read. `receive` asks the owner to
// write the type it is given into the descriptor.
extern const char* const kTextTypes[3];
void WriteText(int fd, const std::string& utf8);
std::optional<std::u16string> ReceiveText(Connection& c, const std::set<std::string>& offered,
                                          const std::function<void(const char*, int)>& receive,
                                          size_t max_length);

class Clipboard {
 public:
  explicit Clipboard(Connection& c) : c_(c) {}
  ~Clipboard();
  Clipboard(const Clipboard&) = delete;
  Clipboard& operator=(const Clipboard&) = delete;

  // Once the seat is known.
  void Open();
  // Lets go of everything on the compositor; before the connection closes.
  void Close();
  void SetText(const std::u16string& text);
  std::optional<std::u16string> Text(size_t max_length);

 private:
  static void OnDataOffer(void* self, wl_data_device*, wl_data_offer* offer);
  static void OnEnter(void* self, wl_data_device*, uint32_t, wl_surface*, wl_fixed_t, wl_fixed_t,
                      wl_data_offer* offer);
  static void OnLeave(void* self, wl_data_device*);
  static void OnMotion(void*, wl_data_device*, uint32_t, wl_fixed_t, wl_fixed_t) {}
  static void OnDrop(void* self, wl_data_device*);
  static void OnSelection(void* self, wl_data_device*, wl_data_offer* offer);
  static void OnOffer(void* self, wl_data_offer* offer, const char* mime);
  static void OnSourceActions(void*, wl_data_offer*, uint32_t) {}
  static void OnAction(void*, wl_data_offer*, uint32_t) {}
  static void OnTarget(void*, wl_data_source*, const char*) {}
  static void OnSend(void* self, wl_data_source* source, const char* mime, int32_t fd);
  static void OnCancelled(void* self, wl_data_source* source);
  static void OnDndDropPerformed(void*, wl_data_source*) {}
  static void OnDndFinished(void*, wl_data_source*) {}
  static void OnSourceAction(void*, wl_data_source*, uint32_t) {}

  void Forget(wl_data_offer* offer);

  static const wl_data_device_listener kDeviceListener;
  static const wl_data_offer_listener kOfferListener;
  static const wl_data_source_listener kSourceListener;

  Connection& c_;
  wl_data_device* device_ = nullptr;
  std::map<wl_data_offer*, std::set<std::string>> offers_;  // their types, as announced
  wl_data_offer* selection_ = nullptr;
  wl_data_offer* drag_ = nullptr;     // dragged data is not taken, only let go of
  wl_data_source* source_ = nullptr;  // ours while we hold the selection
  std::string text_;                  // what it offers, in UTF-8
};

}  // namespace winsys::wayland
