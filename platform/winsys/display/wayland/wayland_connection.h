// What every piece of the Wayland display shares: the connection and the globals it bound.
#pragma once

#include <wayland-client.h>

#include <cstdint>

#include "primary-selection-unstable-v1-client-protocol.h"
#include "text-input-unstable-v3-client-protocol.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace winsys::wayland {

struct Connection {
  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  xdg_wm_base* wm_base = nullptr;
  zxdg_decoration_manager_v1* decorations = nullptr;
  wl_seat* seat = nullptr;
  wl_data_device_manager* data_devices = nullptr;
  zwp_text_input_manager_v3* text_inputs = nullptr;
  zwp_primary_selection_device_manager_v1* primary_selections = nullptr;
  // The latest input event's serial: requests that need a user's action (moving, resizing,
  // taking the clipboard) name it.
  uint32_t serial = 0;
  // The buffer scale every surface uses: the largest of the outputs', so that text and edges are
  // sharp on each of them.
  int scale = 1;
  // Set when the user asked for our own frame rather than the compositor's.
  bool own_frame = false;
};

}  // namespace winsys::wayland
