/* Gives a headless compositor's seat a pointer: a wlroots virtual pointer device, held until
 * this process ends. The tests then move and press it through the compositor's seat commands.
 * The interfaces are declared here by hand (the protocol's XML is not installed by Debian's
 * packages): only the requests we name, in the protocol's order. Prints "ready" once the
 * device exists. */
#include <stdio.h>
#include <string.h>
#include <wayland-client.h>

static const struct wl_interface* pointer_types[] = {NULL, NULL};

static const struct wl_message pointer_requests[] = {
    {"motion", "uff", pointer_types},   {"motion_absolute", "uuuuu", pointer_types},
    {"button", "uuu", pointer_types},   {"axis", "uuf", pointer_types},
    {"frame", "", pointer_types},       {"axis_source", "u", pointer_types},
    {"axis_stop", "uu", pointer_types}, {"axis_discrete", "uufi", pointer_types},
    {"destroy", "", pointer_types},
};
static const struct wl_interface virtual_pointer_interface = {"zwlr_virtual_pointer_v1", 1, 9,
                                                              pointer_requests,          0, NULL};

static const struct wl_interface* create_types[] = {&wl_seat_interface, &virtual_pointer_interface};
static const struct wl_message manager_requests[] = {
    {"create_virtual_pointer", "?on", create_types},
    {"destroy", "", pointer_types},
};
static const struct wl_interface manager_interface = {
    "zwlr_virtual_pointer_manager_v1", 1, 2, manager_requests, 0, NULL};

static struct wl_proxy* manager;
static struct wl_seat* seat;

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* iface,
                   uint32_t version) {
  (void)data;
  (void)version;
  if (strcmp(iface, manager_interface.name) == 0) {
    manager = wl_registry_bind(registry, name, &manager_interface, 1);
  } else if (strcmp(iface, "wl_seat") == 0 && !seat) {
    seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
  }
}

static void global_remove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data;
  (void)registry;
  (void)name;
}

int main(void) {
  static const struct wl_registry_listener listener = {global, global_remove};
  struct wl_display* display = wl_display_connect(NULL);
  if (!display) {
    fprintf(stderr, "virtual_pointer: no compositor\n");
    return 1;
  }
  wl_registry_add_listener(wl_display_get_registry(display), &listener, NULL);
  wl_display_roundtrip(display);
  if (!manager || !seat) {
    fprintf(stderr, "virtual_pointer: the compositor offers no virtual pointers\n");
    return 1;
  }
  wl_proxy_marshal_constructor(manager, 0, &virtual_pointer_interface, seat, NULL);
  wl_display_roundtrip(display);
  printf("ready\n");
  fflush(stdout);
  while (wl_display_dispatch(display) >= 0) {
  }
  return 0;
}
