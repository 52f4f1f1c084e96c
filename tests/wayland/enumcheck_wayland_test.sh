#!/usr/bin/env bash
# The program on a real Wayland compositor (headless sway), driven from outside as a user
# would: keys through a virtual keyboard (wtype), the pointer through sway's seat commands,
# screenshots through screencopy (grim), the clipboard through wl-copy and wl-paste.
#   enumcheck_wayland_test.sh PROGRAM ARTIFACTS CASE VIRTUAL_POINTER INPUT_METHOD DISPLAY_TESTS
set -uo pipefail
PROGRAM=$1
ARTIFACTS=$2
CASE=$3
VIRTUAL_POINTER=$4
INPUT_METHOD=$5
DISPLAY_TESTS=$6
source "$(dirname "$0")/sway_session.sh"
need_tools
[ -x "$PROGRAM" ] || { echo "SKIP: the program is not built yet"; exit 77; }
mkdir -p "$ARTIFACTS"

BOX="テスト結果"

if [ "$CASE" = no_module ]; then
  # The program alone in a bin/ with no module beside it nor in ../lib/enumcheck: one line that
  # names the module, and code 1, before any compositor is asked.
  SESSION_DIR=$(mktemp -d /tmp/winsys-wayland.XXXXXX)
  trap 'rm -rf "$SESSION_DIR"' EXIT
  mkdir "$SESSION_DIR/bin"
  cp "$PROGRAM" "$SESSION_DIR/bin/"
  PROGRAM=$SESSION_DIR/bin/$(basename "$PROGRAM")
  XDG_RUNTIME_DIR=$SESSION_DIR start_program WINSYS_DISPLAY=wayland WAYLAND_DISPLAY=nobody-4093
  wait_exit 5000 || fail "still running without its module"
  [ "$EXIT_CODE" -eq 1 ] || fail "exit code $EXIT_CODE"
  [ "$(program_stderr | wc -l)" -eq 1 ] && program_stderr | grep -q "winsys-wayland.so" ||
    fail "not one line naming the module: $(program_stderr)"
  echo "PASS: $CASE"
  exit 0
fi

if [ "$CASE" = no_compositor ]; then
  # A name nobody serves: one line that names it, and code 1.
  SESSION_DIR=$(mktemp -d /tmp/winsys-wayland.XXXXXX)
  trap 'rm -rf "$SESSION_DIR"' EXIT
  XDG_RUNTIME_DIR=$SESSION_DIR start_program WAYLAND_DISPLAY=nobody-4093
  wait_exit 5000 || fail "still running without a compositor"
  [ "$EXIT_CODE" -eq 1 ] || fail "exit code $EXIT_CODE"
  [ "$(program_stderr | wc -l)" -eq 1 ] && program_stderr | grep -q nobody-4093 ||
    fail "not one line naming the compositor: $(program_stderr)"
  echo "PASS: $CASE"
  exit 0
fi
# A tiling compositor floats what its user says to; on a floating desktop the form floats anyway.
config='for_window [app_id="^enumcheck$"] floating enable'
[ "$CASE" = scaled ] && config+=$'\noutput * scale 2'
[ "$CASE" = repeat ] && config+=$'\ninput type:keyboard repeat_delay 150\ninput type:keyboard repeat_rate 40'
start_sway "$config"

# Starts the program and waits until its form is shown, drawn and focused.
start() {
  start_program WINSYS_DISPLAY=wayland "$@"
  wait_for 10000 has_window Form1 || fail "no Form1: $(program_stderr)"
}

# A point of Form1's client area, at client coordinates (x, y).
form_point() {
  local w
  w=$(window Form1)
  echo "$(( $(jq -r .x <<<"$w") + $1 )) $(( $(jq -r .y <<<"$w") + $2 ))"
}

click_button() { click $(form_point 61 23); }   # Button1: client 24,11, 75x25
click_edit() { click $(form_point 189 23); }    # Edit1: client 129,13, 121x21

# A virtual keyboard is bound by clients a moment after it appears; the first key waits for it.
keys() { wtype -s 300 "$@"; }

# The colour of one pixel of the output, as hex.
pixel() { grim -g "$1,$2 1x1" -t ppm - | tail -c 3 | od -An -tx1 | tr -d ' \n'; }

screenshot() { grim "$ARTIFACTS/enumcheck_wayland_$1.png" || fail "grim failed"; }

# How many columns of an output region hold ink (anything darker than mid-grey).
ink_columns() {
  grim -g "$1,$2 ${3}x$4" -t ppm - | tail -c $(( $3 * $4 * 3 )) | od -An -v -tu1 -w3 |
    awk -v w="$3" '$1 + $2 + $3 < 384 { ink[(NR - 1) % w] = 1 }
                   END { n = 0; for (c in ink) n++; print n }'
}
ink_at_least() { [ "$(ink_columns "$1" "$2" "$3" "$4")" -ge "$5" ]; }
ink_at_most() { [ "$(ink_columns "$1" "$2" "$3" "$4")" -le "$5" ]; }

voluntary_switches() { awk '/^voluntary_ctxt_switches:/ {print $2}' "/proc/$PROGRAM_PID/status"; }

# Waits `seconds` doing nothing, then tells how often the program woke meanwhile.
wakeups_over() {
  local before after
  before=$(voluntary_switches)
  wait_for "$(( $1 * 1000 ))" false
  after=$(voluntary_switches)
  echo $(( after - before ))
}

case "$CASE" in
  display)
    # The display's own tests, through its interface, on this compositor.
    "$DISPLAY_TESTS" || fail "the display's tests failed"
    ;;
  form)
    start
    wait_for 5000 is_focused Form1 || fail "Form1 never focused"
    w=$(window Form1)
    [ "$(jq -r .width <<<"$w")x$(jq -r .height <<<"$w")" = 274x131 ] || fail "client area: $w"
    [ "$(jq -r .app_id <<<"$w")" = enumcheck ] || fail "application id: $w"
    [ "$(jq -r .deco <<<"$w")" -gt 0 ] || fail "no title bar from the compositor: $w"
    # The display came from its module, which brought the Wayland libraries with it.
    maps=$(cat "/proc/$PROGRAM_PID/maps")
    for lib in winsys-wayland.so libwayland-client libwayland-cursor libxkbcommon; do
      grep -q "$lib" <<<"$maps" || fail "$lib is not mapped"
    done
    screenshot form
    ;;
  scaled)
    # Twice as many pixels as logical ones: the program still sees its own sizes, and its
    # buffers carry the output's scale.
    start WAYLAND_DEBUG=client
    wait_for 5000 bash -c "grep -q 'wl_surface@[0-9]*\.set_buffer_scale(2)' '$SESSION_DIR/program.stderr'" ||
      fail "no buffer at scale 2"
    w=$(window Form1)
    [ "$(jq -r .width <<<"$w")x$(jq -r .height <<<"$w")" = 274x131 ] || fail "client area: $w"
    screenshot scaled
    ;;
  own_frame)
    # Our own frame, as drawn where the compositor offers none: the window is the client area
    # plus the frame, and the frame's close box closes.
    start WINSYS_WAYLAND_FRAME=own
    w=$(window Form1)
    width=$(jq -r .width <<<"$w") height=$(jq -r .height <<<"$w")
    border=$(( (width - 274) / 2 ))
    caption=$(( height - 131 - 2 * border ))
    [ "$border" -gt 0 ] && [ "$caption" -gt "$border" ] || fail "no frame around the client: $w"
    [ "$(jq -r .deco <<<"$w")" -eq 0 ] || fail "the compositor drew a frame as well: $w"
    screenshot own_frame
    # The core's drawing shows inside the frame: the client area is not the border's colour.
    left=$(jq -r .x <<<"$w") top=$(jq -r .y <<<"$w")
    border_colour=$(pixel $(( left + border / 2 )) $(( top + height / 2 )))
    client_colour=$(pixel $(( left + border + 10 )) $(( top + border + caption + 100 )))
    [ "$client_colour" != "$border_colour" ] || fail "the frame covers the client area ($client_colour)"
    x=$(( $(jq -r .x <<<"$w") + width - border - 4 ))
    y=$(( $(jq -r .y <<<"$w") + border + caption / 2 ))
    click "$x" "$y"
    wait_exit 5000 || fail "the close box did not end the program"
    [ "$EXIT_CODE" -eq 0 ] || fail "exit code $EXIT_CODE: $(program_stderr)"
    ;;
  box)
    start
    wait_for 5000 is_focused Form1 || fail "Form1 never focused"
    click_button
    wait_for 5000 has_window "$BOX" || fail "no box after the click"
    wait_for 5000 is_focused "$BOX" || fail "the box does not have the focus"
    screenshot box
    # The box's texts, as it copies them (Ctrl+C) in the platform's format.
    keys -M ctrl c -m ctrl
    wait_for 5000 bash -c 'wl-paste -n 2>/dev/null | grep -q "同じ値です"' ||
      fail "the box copied: $(wl-paste -n 2>&1)"
    copied=$(wl-paste -n)
    grep -q "$BOX" <<<"$copied" || fail "no caption in the copied box: $copied"
    grep -q "コールバック関数の戻り値" <<<"$copied" || fail "no second line in the copied box: $copied"
    grep -q "OK" <<<"$copied" || fail "no OK button in the copied box: $copied"
    # Modal: a click on the form opens nothing more.
    click_button
    wait_for 700 bash -c "[ \$(source $(dirname "$0")/sway_session.sh; count_windows '$BOX') -gt 1 ]" &&
      fail "a second box"
    [ "$(count_windows "$BOX")" -eq 1 ] || fail "the box went on a click on its owner"
    keys -k Return
    wait_for 5000 no_window "$BOX" || fail "Return did not close the box"
    ;;
  typing)
    start
    wait_for 5000 is_focused Form1 || fail "Form1 never focused"
    click_edit
    keys -M ctrl a -m ctrl
    keys "abc テスト"
    keys -M ctrl a -m ctrl -M ctrl c -m ctrl
    wait_for 5000 clipboard_is "abc テスト" || fail "the edit box holds: $(wl-paste -n 2>&1)"
    screenshot typed
    # Another client's text pasted in, and copied out again.
    wl-copy "貼り付け xyz"
    wait_for 5000 clipboard_is "貼り付け xyz" || fail "wl-copy did not take the clipboard"
    keys -M ctrl a -m ctrl -M ctrl v -m ctrl -P End -p End -k space -k q
    keys -M ctrl a -m ctrl -M ctrl c -m ctrl
    wait_for 5000 clipboard_is "貼り付け xyz q" || fail "after pasting: $(wl-paste -n 2>&1)"
    ;;
  primary)
    # The primary selection, both ways: what the user selects in Edit1 is what another client
    # reads, and a middle click pastes another client's selection where the pointer is.
    start
    wait_for 5000 is_focused Form1 || fail "Form1 never focused"
    click_edit
    keys -k End -M shift -k Left -k Left -m shift
    wait_for 5000 bash -c '[ "$(wl-paste --primary -n 2>/dev/null)" = "ット" ]' ||
      fail "the primary selection holds: $(wl-paste --primary -n 2>&1)"
    wl-copy --primary "外から"
    wait_for 5000 bash -c '[ "$(wl-paste --primary -n 2>/dev/null)" = "外から" ]' ||
      fail "wl-copy did not take the primary selection"
    # Past the text's end: the caret goes to the end, and the text lands there.
    read -r x y < <(form_point 247 23)
    swaymsg -q seat - cursor set "$x" "$y" && swaymsg -q seat - cursor press button2 &&
      swaymsg -q seat - cursor release button2
    keys -M ctrl a -m ctrl -M ctrl c -m ctrl
    wait_for 5000 clipboard_is "エディット外から" || fail "after the middle click: $(wl-paste -n 2>&1)"
    ;;
  input_method)
    # An input method's committed text lands in the edit box as typed text would.
    start
    wait_for 5000 is_focused Form1 || fail "Form1 never focused"
    click_edit
    keys -M ctrl a -m ctrl -k BackSpace
    # The method is activated for the focused window as it starts, and commits at once.
    "$INPUT_METHOD" "漢字かな" > "$SESSION_DIR/method.out" &
    METHOD_PID=$!
    wait_for 10000 grep -qx committed "$SESSION_DIR/method.out" || fail "never activated"
    keys -M ctrl a -m ctrl -M ctrl c -m ctrl
    wait_for 5000 clipboard_is "漢字かな" || fail "the edit box holds: $(wl-paste -n 2>&1)"
    ;;
  preedit)
    # A composition shows at the caret, over the edit box, until the method commits; then the
    # edit box's own text is there, without the composition's underline.
    start WAYLAND_DEBUG=client
    wait_for 5000 is_focused Form1 || fail "Form1 never focused"
    click_edit
    # The pointer shows in screenshots: away from the edit box.
    swaymsg -q seat - cursor set 0 0
    keys -M ctrl a -m ctrl -k BackSpace
    mkfifo "$SESSION_DIR/method.in"
    exec {METHOD_IN}<>"$SESSION_DIR/method.in"
    "$INPUT_METHOD" "漢字" "かんじ" <&"$METHOD_IN" > "$SESSION_DIR/method.out" &
    METHOD_PID=$!
    wait_for 10000 grep -qx preedit "$SESSION_DIR/method.out" || fail "never activated"
    # The caret as the method was told of it, in surface coordinates.
    read -r cx cy cw ch < <(grep -o 'set_cursor_rectangle([0-9, ]*)' "$SESSION_DIR/program.stderr" |
      tail -n 1 | tr -c '0-9\n' ' ')
    [ -n "${ch:-}" ] && [ "$ch" -gt 0 ] || fail "no caret rectangle for the method"
    read -r x y < <(form_point "$cx" "$cy")
    # Edit1's inside begins a few pixels into it; its caret is there.
    [ "$x" -ge "$(form_point 129 0 | cut -d' ' -f1)" ] && [ "$x" -lt "$(form_point 140 0 | cut -d' ' -f1)" ] ||
      fail "the caret rectangle is not in the edit box: $cx,$cy ${cw}x$ch"
    wait_for 5000 ink_at_least "$x" "$y" 60 "$ch" 12 || fail "no composition at the caret"
    ink_at_least "$x" $(( y + ch - 1 )) 60 1 12 || fail "the composition is not underlined"
    screenshot preedit
    echo >&"$METHOD_IN"
    wait_for 5000 grep -qx committed "$SESSION_DIR/method.out" || fail "the method never committed"
    wait_for 5000 ink_at_most "$x" $(( y + ch - 1 )) 60 1 "$cw" ||
      fail "the composition's underline stayed"
    ink_at_least "$x" "$y" 60 "$ch" 12 || fail "no text after the commit"
    screenshot committed
    keys -M ctrl a -m ctrl -M ctrl c -m ctrl
    wait_for 5000 clipboard_is "漢字" || fail "the edit box holds: $(wl-paste -n 2>&1)"
    ;;
  a11y)
    # The accessibility bridge on Wayland, where no root window announces the bus: given the
    # bus in AT_SPI_BUS_ADDRESS, the form shows on it, and its button's action is served.
    [ -x /usr/libexec/at-spi-bus-launcher ] && command -v dbus-daemon >/dev/null &&
      /usr/bin/python3 -c 'import pyatspi' 2>/dev/null ||
      { echo "SKIP: at-spi2-core, dbus or python3-pyatspi is not installed (scripts/setup.sh)"; exit 77; }
    mkfifo "$SESSION_DIR/bus.address"
    exec {BUS_OUT}<>"$SESSION_DIR/bus.address"
    dbus-daemon --session --nofork --print-address="$BUS_OUT" > "$SESSION_DIR/dbus.log" 2>&1 &
    DBUS_PID=$!
    read -r -t 10 -u "$BUS_OUT" DBUS_SESSION_BUS_ADDRESS || fail "no session bus"
    export DBUS_SESSION_BUS_ADDRESS
    # Asking for the address starts the accessibility bus, as a desktop's session does.
    AT_SPI_BUS_ADDRESS=$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus \
      /org/a11y/bus org.a11y.Bus.GetAddress | tr -d ' ')
    [ -n "$AT_SPI_BUS_ADDRESS" ] || fail "no accessibility bus"
    export AT_SPI_BUS_ADDRESS
    start
    ! grep -q "accessibility is off" "$SESSION_DIR/program.stderr" || fail "$(program_stderr)"
    press_button() {
      /usr/bin/python3 - <<'PY'
import sys
import pyatspi
for app in pyatspi.Registry.getDesktop(0):
    if not app or app.name != "enumcheck":
        continue
    for frame in app:
        if frame and frame.getRoleName() == "frame" and frame.name == "Form1":
            for child in frame:
                if child and child.getRoleName() == "push button" and child.name == "Button1":
                    sys.exit(0 if child.queryAction().doAction(0) else 1)
sys.exit(1)
PY
    }
    wait_for 10000 press_button || fail "no Button1 of Form1 on the bus: $(program_stderr)"
    wait_for 5000 has_window "$BOX" || fail "the button's action opened no box"
    ;;
  repeat)
    # A held key repeats at the compositor's rate (here 40 a second after 150 ms, so a held
    # second and a half gives dozens). That the repeat stops is not told apart here: wtype's
    # keyboard goes when wtype ends, which stops it too, and the edit box's caret keeps the
    # program awake meanwhile.
    start
    wait_for 5000 is_focused Form1 || fail "Form1 never focused"
    click_edit
    keys -M ctrl a -m ctrl -P x -s 1500 -p x
    keys -M ctrl a -m ctrl -M ctrl c -m ctrl
    wait_for 5000 bash -c 'wl-paste -n 2>/dev/null | grep -qx "xxxx*"' ||
      fail "no repeats: $(wl-paste -n 2>&1)"
    ;;
  maximised)
    start SW_SHOW_STATE=3
    output=$(swaymsg -t get_outputs | jq -c '.[0].rect')
    wait_for 5000 bash -c "[ \$(source $(dirname "$0")/sway_session.sh; window_field Form1 width) -ge $(jq -r .width <<<"$output") ]" ||
      fail "not maximised: $(window Form1) on $output"
    screenshot maximised
    ;;
  minimised)
    # The compositor says nothing of minimised windows (and sway has none): the request itself
    # is what shows, on the protocol.
    start SW_SHOW_STATE=7 WAYLAND_DEBUG=client
    wait_for 5000 bash -c "grep -q 'xdg_toplevel@[0-9]*\.set_minimized()' '$SESSION_DIR/program.stderr'" ||
      fail "no minimise request"
    ;;
  close)
    start
    swaymsg -q '[app_id="^enumcheck$"] kill'
    wait_exit 5000 || fail "still running after the compositor's close"
    [ "$EXIT_CODE" -eq 0 ] || fail "exit code $EXIT_CODE: $(program_stderr)"
    ;;
  lost)
    start
    kill "$SWAY_PID"
    wait_exit 2000 || fail "still running two seconds after the compositor died"
    SWAY_PID=
    [ "$EXIT_CODE" -ne 0 ] && [ "$EXIT_CODE" -lt 128 ] || fail "exit code $EXIT_CODE"
    lines=$(program_stderr | wc -l)
    [ "$lines" -eq 1 ] || fail "not one line: $(program_stderr)"
    ;;
  idle)
    start
    wait_for 5000 is_focused Form1 || fail "Form1 never focused"
    # Lets the first paint and the compositor settle.
    wait_for 500 false
    n=$(wakeups_over 3)
    [ "$n" -le 2 ] || fail "$n wake-ups in 3 s with the form focused"
    click_button
    wait_for 5000 is_focused "$BOX" || fail "no box"
    wait_for 500 false
    n=$(wakeups_over 3)
    [ "$n" -le 2 ] || fail "$n wake-ups in 3 s with the form unfocused below its box"
    ;;
  *)
    fail "no case $CASE"
    ;;
esac
echo "PASS: $CASE"
