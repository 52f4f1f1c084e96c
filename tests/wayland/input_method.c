/* An input method for the tests: once a text field is activated, commits the text given on
 * the command line, as a user's input method would after a conversion. Given a composition as
 * well, it first shows that (printing "preedit") and commits only when a line arrives on its
 * standard input, as a user's method does while the user converts. The input-method
 * interfaces are declared here by hand (Debian's wayland-protocols lack this version): only
 * what we use, the requests and events in the protocol's order. Prints "ready" once bound,
 * then "committed" after each commit. */
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include <wayland-client.h>

static const struct wl_interface* no_types[] = {NULL, NULL, NULL};

static const struct wl_message method_requests[] = {
    {"commit_string", "s", no_types},
    {"set_preedit_string", "sii", no_types},
    {"delete_surrounding_text", "uu", no_types},
    {"commit", "u", no_types},
};
static const struct wl_message method_events[] = {
    {"activate", "", no_types},
    {"deactivate", "", no_types},
    {"surrounding_text", "suu", no_types},
    {"text_change_cause", "u", no_types},
    {"content_type", "uu", no_types},
    {"done", "", no_types},
    {"unavailable", "", no_types},
};
static const struct wl_interface method_interface = {"zwp_input_method_v2", 1, 4,
                                                     method_requests,       7, method_events};

static const struct wl_interface* get_types[] = {&wl_seat_interface, &method_interface};
static const struct wl_message manager_requests[] = {
    {"get_input_method", "on", get_types},
};
static const struct wl_interface manager_interface = {
    "zwp_input_method_manager_v2", 1, 1, manager_requests, 0, NULL};

struct method_listener {
  void (*activate)(void*, struct wl_proxy*);
  void (*deactivate)(void*, struct wl_proxy*);
  void (*surrounding_text)(void*, struct wl_proxy*, const char*, uint32_t, uint32_t);
  void (*text_change_cause)(void*, struct wl_proxy*, uint32_t);
  void (*content_type)(void*, struct wl_proxy*, uint32_t, uint32_t);
  void (*done)(void*, struct wl_proxy*);
  void (*unavailable)(void*, struct wl_proxy*);
};

static struct wl_proxy* manager;
static struct wl_seat* seat;
static const char* text;
static const char* preedit; /* NULL: commit at once */
static struct wl_proxy* active_method;
static uint32_t serial;     /* done events seen: what a commit names */
static int pending, active; /* activation as the compositor's events tell, until done */

static void activate(void* data, struct wl_proxy* m) {
  (void)data;
  (void)m;
  pending = 1;
}
static void deactivate(void* data, struct wl_proxy* m) {
  (void)data;
  (void)m;
  pending = 0;
}
static void surrounding_text(void* data, struct wl_proxy* m, const char* t, uint32_t c,
                             uint32_t a) {
  (void)data, (void)m, (void)t, (void)c, (void)a;
}
static void text_change_cause(void* data, struct wl_proxy* m, uint32_t c) {
  (void)data, (void)m, (void)c;
}
static void content_type(void* data, struct wl_proxy* m, uint32_t h, uint32_t p) {
  (void)data, (void)m, (void)h, (void)p;
}
static void done(void* data, struct wl_proxy* m) {
  (void)data;
  serial++;
  int was_active = active;
  active = pending;
  if (active && !was_active) {
    if (preedit) {
      int end = (int)strlen(preedit);
      wl_proxy_marshal(m, 1, preedit, end, end);
      wl_proxy_marshal(m, 3, serial);
      active_method = m;
      printf("preedit\n");
      fflush(stdout);
      return;
    }
    wl_proxy_marshal(m, 0, text);
    wl_proxy_marshal(m, 3, serial);
    printf("committed\n");
    fflush(stdout);
  }
}

/* The user's conversion is over: the text replaces the composition. */
static void commit_now(void) {
  if (!active_method) return;
  wl_proxy_marshal(active_method, 0, text);
  wl_proxy_marshal(active_method, 3, serial);
  active_method = NULL;
  printf("committed\n");
  fflush(stdout);
}
static void unavailable(void* data, struct wl_proxy* m) {
  (void)data, (void)m;
  fprintf(stderr, "input_method: another input method is running\n");
}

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
  (void)data, (void)registry, (void)name;
}

int main(int argc, char** argv) {
  static const struct wl_registry_listener listener = {global, global_remove};
  static const struct method_listener method_listener = {
      activate, deactivate, surrounding_text, text_change_cause, content_type, done, unavailable};
  if (argc != 2 && argc != 3) {
    fprintf(stderr, "usage: input_method TEXT [COMPOSITION]\n");
    return 2;
  }
  text = argv[1];
  preedit = argc == 3 ? argv[2] : NULL;
  struct wl_display* display = wl_display_connect(NULL);
  if (!display) {
    fprintf(stderr, "input_method: no compositor\n");
    return 1;
  }
  wl_registry_add_listener(wl_display_get_registry(display), &listener, NULL);
  wl_display_roundtrip(display);
  if (!manager || !seat) {
    fprintf(stderr, "input_method: the compositor offers no input methods\n");
    return 1;
  }
  struct wl_proxy* method = wl_proxy_marshal_constructor(manager, 0, &method_interface, seat, NULL);
  wl_proxy_add_listener(method, (void (**)(void)) & method_listener, NULL);
  wl_display_roundtrip(display);
  printf("ready\n");
  fflush(stdout);
  int listening = preedit != NULL; /* to standard input, for the word to commit */
  for (;;) {
    while (wl_display_prepare_read(display) != 0) wl_display_dispatch_pending(display);
    wl_display_flush(display);
    struct pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {0, POLLIN, 0}};
    if (poll(fds, listening ? 2 : 1, -1) < 0) {
      wl_display_cancel_read(display);
      continue;
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      if (wl_display_read_events(display) < 0) break;
    } else {
      wl_display_cancel_read(display);
    }
    if (wl_display_dispatch_pending(display) < 0) break;
    if (listening && (fds[1].revents & (POLLIN | POLLHUP))) {
      char line[64];
      (void)!read(0, line, sizeof(line));
      commit_now();
      listening = 0;
    }
  }
  return 0;
}
