"""The program as a screen reader sees it over AT-SPI.

Run by run_atspi.sh inside a private X server and D-Bus session:
    atspi_test.py PROGRAM published DUMP.txt   tree, click action and box, focus on Tab
    atspi_test.py PROGRAM absent               with no bus announced, nothing is loaded
Every wait is for an event or a state, with a deadline.
"""
import subprocess
import sys

import pyatspi
from gi.repository import GLib

DEADLINE_S = 30
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what, file=sys.stderr)


def wait_until(predicate, what):
    """Serves the bus (events wake it) until predicate() holds or the deadline passes."""
    context = GLib.MainContext.default()
    expired = []
    source = GLib.timeout_add_seconds(DEADLINE_S, lambda: expired.append(True) or False)
    try:
        while True:
            value = predicate()
            if value or expired:
                break
            context.iteration(True)
    finally:
        if not expired:
            GLib.source_remove(source)
    if not value:
        raise SystemExit(f"FAIL: timed out waiting for {what}")
    return value


def children(obj):
    return [obj.getChildAtIndex(i) for i in range(obj.childCount)]


def find(obj, role, name=None):
    for child in children(obj):
        if child and child.getRoleName() == role and (name is None or child.name == name):
            return child
    return None


def states(obj):
    return {pyatspi.stateToString(s) for s in obj.getState().getStates()}


def dump(obj, out, depth=0):
    line = f"{'  ' * depth}[{obj.getRoleName()}] {obj.name!r}"
    extents = None
    try:
        extents = obj.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    except NotImplementedError:
        pass
    if extents is not None:
        line += f" at {extents.x},{extents.y} {extents.width}x{extents.height}"
    line += f" states={sorted(states(obj))} interfaces={sorted(obj.get_interfaces())}"
    out.append(line)
    for child in children(obj):
        dump(child, out, depth + 1)


def maps_of(pid):
    with open(f"/proc/{pid}/maps") as f:
        return f.read()


def window_of(pid):
    ids = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(pid)],
                         capture_output=True, text=True, timeout=DEADLINE_S).stdout.split()
    return ids[0]


def app_named(desktop, name):
    return next((a for a in children(desktop) if a and a.name == name), None)


def published(program, dump_path):
    events = []
    listener = lambda e: events.append((e.type, e.source.getRoleName(), e.source.name, e.detail1))
    pyatspi.Registry.registerEventListener(listener, "object:state-changed:focused",
                                           "window:activate")
    desktop = pyatspi.Registry.getDesktop(0)
    announced = subprocess.run(["xprop", "-root", "AT_SPI_BUS"], capture_output=True, text=True)
    check("unix:" in announced.stdout, "the bus is announced on the root window")
    proc = subprocess.Popen([program])
    try:
        app = wait_until(lambda: app_named(desktop, "enumcheck"), "the application on the bus")
        form = wait_until(lambda: find(app, "frame", "Form1"), 'frame "Form1"')
        button = wait_until(lambda: find(form, "push button", "Button1"), 'push button "Button1"')
        edit = find(form, "entry", "エディット")
        panel = find(form, "panel", "パネル")
        check(edit is not None, 'entry "エディット"')
        check(panel is not None, 'panel "パネル"')
        check("winsys-atspi.so" in maps_of(proc.pid), "the bridge module is loaded")

        lines = []
        dump(app, lines)
        with open(dump_path, "w") as f:
            f.write("\n".join(lines) + "\n")

        check({"active", "showing", "visible", "enabled"} <= states(form), "the form's states")
        check({"focusable", "enabled", "sensitive", "showing"} <= states(button),
              "the button's states")
        # The component library's button is 75x25 at the form's client area.
        b = button.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        f = form.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        check((b.width, b.height) == (75, 25), f"button extents {b.width}x{b.height}")
        check(f.x <= b.x and b.x + b.width <= f.x + f.width and f.y <= b.y and
              b.y + b.height <= f.y + f.height, "the button lies inside the form on screen")
        geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window_of(proc.pid)],
                                  capture_output=True, text=True).stdout
        x_pos = dict(line.split("=") for line in geometry.split())
        check(f.x <= int(x_pos["X"]) <= f.x + 8 and f.y <= int(x_pos["Y"]),
              f"the form's extents ({f.x},{f.y}) are where the X window is ({x_pos['X']},{x_pos['Y']})")

        text = edit.queryText()
        check(text.getText(0, -1) == "エディット", "the edit's text")
        check(text.characterCount == 5, "the edit's length in characters")
        check(0 <= text.caretOffset <= 5, "the edit's caret")

        # Tab moves the focus from the button to the edit, and the bus hears it.
        focused_button = "focused" in states(button)
        check(focused_button, "the button has the focus at start")
        subprocess.run(["xdotool", "windowfocus", "--sync", window_of(proc.pid), "key", "Tab"],
                       check=True, timeout=DEADLINE_S)
        wait_until(lambda: ("object:state-changed:focused", "entry", "エディット", 1) in events,
                   "the focus event for the edit")
        check("focused" in states(edit) and "focused" not in states(button),
              "the focus states after Tab")

        # The click action opens the box: a modal alert with the message and an OK button.
        action = button.queryAction()
        check(action.nActions == 1 and action.getName(0) == "click", "the button's action")
        action.doAction(0)
        alert = wait_until(lambda: find(app, "alert"), "the message box")
        label = find(alert, "label")
        check(label is not None and label.name.startswith("同じ値です"),
              f"the box's text ({label.name if label else None!r})")
        ok = find(alert, "push button", "OK")
        check(ok is not None, 'the box\'s "OK" button')
        check({"modal", "active"} <= states(alert), f"the box's states {sorted(states(alert))}")
        wait_until(lambda: any(e[0] == "window:activate" and e[1] == "alert" for e in events),
                   "the box's window activation")
        lines = []
        dump(alert, lines)
        with open(dump_path, "a") as f:
            f.write("\n".join(lines) + "\n")
        ok.queryAction().doAction(0)
        wait_until(lambda: find(app, "alert") is None, "the box to close")
    finally:
        proc.terminate()
        proc.wait(timeout=DEADLINE_S)


def absent(program):
    proc = subprocess.Popen([program])
    try:
        window_of(proc.pid)
        maps = maps_of(proc.pid)
        check("winsys-atspi" not in maps, "no bridge module without a bus")
        check("libdbus" not in maps and "libatk" not in maps, "no D-Bus or ATK without a bus")
    finally:
        proc.terminate()
        proc.wait(timeout=DEADLINE_S)


if __name__ == "__main__":
    program, mode = sys.argv[1], sys.argv[2]
    if mode == "published":
        published(program, sys.argv[3])
    else:
        absent(program)
    sys.exit(1 if failures else 0)
