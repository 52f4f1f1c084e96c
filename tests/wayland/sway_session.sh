# A private headless sway for one test, and the few things tests ask of it. Sourced by the
# test scripts; every wait has a deadline.
#   start_sway [CONFIG_LINES]   starts it; WAYLAND_DISPLAY, SWAYSOCK, XDG_RUNTIME_DIR are set
#   wait_for MS COMMAND...      runs COMMAND until it succeeds or MS milliseconds pass

# Tools the tests drive the compositor with; a missing one skips (code 77) on a developer's
# machine, where scripts/setup.sh installs them; CI has them.
need_tools() {
  local t
  for t in sway swaymsg grim wtype wl-copy wl-paste jq "$@"; do
    if ! command -v "$t" >/dev/null; then
      echo "SKIP: $t is not installed (scripts/setup.sh)"
      exit 77
    fi
  done
}

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

wait_for() {
  local deadline=$(( $(now_ms) + $1 ))
  shift
  until "$@"; do
    [ "$(now_ms)" -lt "$deadline" ] || return 1
    # Polling the compositor's state; the interval only bounds how often we ask.
    sleep 0.05
  done
}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# sway refuses to run as root: then it runs as an ordinary user made for the purpose, who owns
# the runtime folder; the tests (and the program) reach its socket as root.
sway_user() {
  if [ "$(id -u)" -ne 0 ]; then
    return
  fi
  (
    flock 9
    id winsys-wayland >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin winsys-wayland
  ) 9>/tmp/winsys-wayland-user.lock
  echo winsys-wayland
}

start_sway() {
  SESSION_DIR=$(mktemp -d /tmp/winsys-wayland.XXXXXX)
  local user
  user=$(sway_user)
  printf 'xwayland disable\n%s\n' "${1:-}" > "$SESSION_DIR/config"
  chmod 755 "$SESSION_DIR"
  chmod 644 "$SESSION_DIR/config"
  export XDG_RUNTIME_DIR=$SESSION_DIR/run
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  local runner=()
  if [ -n "$user" ]; then
    chown "$user" "$XDG_RUNTIME_DIR"
    runner=(runuser -u "$user" --)
  fi
  "${runner[@]}" env -i HOME="$SESSION_DIR" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" PATH="$PATH" \
    WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    sway -c "$SESSION_DIR/config" > "$SESSION_DIR/sway.log" 2>&1 &
  SWAY_PID=$!
  trap stop_session EXIT
  wait_for 10000 compgen -G "$XDG_RUNTIME_DIR/sway-ipc.*" >/dev/null ||
    fail "sway did not start: $(cat "$SESSION_DIR/sway.log")"
  SWAYSOCK=$(compgen -G "$XDG_RUNTIME_DIR/sway-ipc.*")
  export SWAYSOCK
  WAYLAND_DISPLAY=$(basename "$(compgen -G "$XDG_RUNTIME_DIR/wayland-*[0-9]")")
  export WAYLAND_DISPLAY
  wait_for 10000 swaymsg -t get_version >/dev/null || fail "sway does not answer"
  # The headless seat has no devices: a pointer for clicks; wtype brings its own keyboard.
  coproc POINTER { "$VIRTUAL_POINTER"; }
  local line
  read -r -t 10 line <&"${POINTER[0]}" && [ "$line" = ready ] || fail "no virtual pointer"
}

stop_session() {
  [ -n "${PROGRAM_PID:-}" ] && kill "$PROGRAM_PID" 2>/dev/null
  [ -n "${METHOD_PID:-}" ] && kill "$METHOD_PID" 2>/dev/null
  [ -n "${DBUS_PID:-}" ] && kill "$DBUS_PID" 2>/dev/null
  [ -n "${POINTER_PID:-}" ] && kill "$POINTER_PID" 2>/dev/null
  [ -n "${SWAY_PID:-}" ] && kill "$SWAY_PID" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$SESSION_DIR"
}

# The windows sway shows, one JSON object a line: name, app_id, focused, type, the content's
# place on the output (x, y, width, height) and the height of what sway puts around it (deco: 0
# when the client draws its own frame). sway's window_rect.y is 0 for floating windows; the
# content sits above the bottom border, as thick as the side ones.
windows() {
  swaymsg -t get_tree | jq -c '.. | objects | select(.pid? != null and .type != "workspace")
    | {name, app_id, focused, pid, type, visible,
       x: (.rect.x + .window_rect.x),
       y: (.rect.y + .rect.height - .window_rect.height - .window_rect.x),
       width: .window_rect.width, height: .window_rect.height,
       deco: (.rect.height - .window_rect.height)}'
}

window() { windows | jq -c --arg n "$1" 'select(.name == $n)' | head -n 1; }
window_field() { window "$1" | jq -r ".$2"; }
has_window() { [ -n "$(window "$1")" ]; }
no_window() { [ -z "$(window "$1")" ]; }
count_windows() { windows | jq -c --arg n "$1" 'select(.name == $n)' | wc -l; }
is_focused() { [ "$(window_field "$1" focused)" = true ]; }

# A left click at a point of the output.
click() {
  swaymsg -q seat - cursor set "$1" "$2" && swaymsg -q seat - cursor press button1 &&
    swaymsg -q seat - cursor release button1
}

# Starts the program on the session with the environment given as NAME=VALUE arguments; its
# output goes to $SESSION_DIR/program.stderr.
start_program() {
  # Under the leak checker only the font stack's process-long caches are excused (the one list
  # the other suites use), and the exit code and standard error stay the program's own.
  local supp
  supp=$(cd "$(dirname "${BASH_SOURCE[0]}")/../support" && pwd)/font_cache.supp
  env LSAN_OPTIONS="suppressions=$supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}" \
    "$@" "$PROGRAM" > "$SESSION_DIR/program.stdout" 2> "$SESSION_DIR/program.stderr" &
  PROGRAM_PID=$!
}

program_stderr() { cat "$SESSION_DIR/program.stderr"; }

# Waits for the program's end; its code in EXIT_CODE.
program_ended() { ! kill -0 "$PROGRAM_PID" 2>/dev/null; }
wait_exit() {
  wait_for "$1" program_ended || return 1
  wait "$PROGRAM_PID"
  EXIT_CODE=$?
  PROGRAM_PID=
}

clipboard_is() { [ "$(wl-paste -n 2>/dev/null)" = "$1" ]; }
