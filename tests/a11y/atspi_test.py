"""The program as a screen reader sees it over AT-SPI.

Run by run_atspi.sh inside a private X server and D-Bus session:
    atspi_test.py PROGRAM published DUMP.txt   tree, focus, typing, click action and box
    atspi_test.py CHECKS checks                check boxes: their states and state events
    atspi_test.py PROGRAM absent               with no bus announced, nothing is loaded
    atspi_test.py PROGRAM stale-env|stale-root a bus announced that is gone: the module is
                                               loaded, gives up, and the program starts normally
    atspi_test.py PROGRAM hung                 a bus that takes the connection and never answers:
                                               the window does not wait for it, and the program
                                               gives up on it and sleeps
    atspi_test.py PROGRAM late                 the bus answers only once the window is up: the
                                               program comes onto it then
Every wait is for an event or a state, with a deadline.
"""
import os
import socket
import subprocess
import sys
import tempfile
import threading
import time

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


def close(proc):
    """Ends the program as its user would, Alt+F4 on its window, and checks that it exits
    cleanly: under the sanitizers an error or a leak found at exit shows in its exit code.
    Returns what it wrote on stderr, if that was piped."""
    subprocess.run(["xdotool", "windowfocus", "--sync", window_of(proc.pid), "key", "alt+F4"],
                   check=True, timeout=DEADLINE_S)
    try:
        _, err = proc.communicate(timeout=DEADLINE_S)
    except subprocess.TimeoutExpired:
        check(False, "the program ends when its window is closed")
        return ""
    check(proc.returncode == 0,
          f"the program exits cleanly (exit code {proc.returncode}){(err or '')[-2000:]}")
    return err or ""


def stop(proc):
    """After a failure: the program is not left behind."""
    if proc.poll() is None:
        proc.kill()
        proc.communicate(timeout=DEADLINE_S)


def app_named(desktop, name):
    return next((a for a in children(desktop) if a and a.name == name), None)


def listen(*kinds):
    """The events of `kinds` as they arrive: (type, role, name, detail1, detail2, any_data).

    An object may be gone by the time its event is read (a box's last events): it is then
    named as it was when last heard of.
    """
    events = []
    known = {}

    def heard(e):
        try:
            known[e.source] = (e.source.getRoleName(), e.source.name)
        except GLib.Error:
            pass
        role, name = known.get(e.source, (None, None))
        data = e.any_data if isinstance(e.any_data, str) else None
        events.append((e.type, role, name, e.detail1, e.detail2, data))

    pyatspi.Registry.registerEventListener(heard, *kinds)
    return events


def index_of(events, wanted):
    """Where the first event starting with `wanted` is, or None."""
    return next((i for i, e in enumerate(events) if e[:len(wanted)] == wanted), None)


def wait_for_event(events, wanted, what):
    """Where the first event starting with `wanted` is, once it has come."""
    wait_until(lambda: index_of(events, wanted) is not None, what)
    return index_of(events, wanted)


def type_into(pid, keys):
    subprocess.run(["xdotool", "windowfocus", "--sync", window_of(pid), "type", "--delay", "0",
                    keys], check=True, timeout=DEADLINE_S)


def published(program, dump_path):
    events = listen("object:state-changed:focused", "object:state-changed:modal",
                    "object:text-changed", "window:activate")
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
        wait_for_event(events, ("object:state-changed:focused", "entry", "エディット", 1),
                       "the focus event for the edit")
        check("focused" in states(edit) and "focused" not in states(button),
              "the focus states after Tab")

        # Typed at the end, each character is one insertion of itself where it went.
        subprocess.run(["xdotool", "key", "End"], check=True, timeout=DEADLINE_S)
        wait_until(lambda: text.caretOffset == 5, "the caret at the end")
        del events[:]
        typed = " ab. Cd"
        type_into(proc.pid, typed)
        changes = lambda: [e for e in events if e[0].startswith("object:text-changed")]
        wait_until(lambda: len(changes()) >= len(typed), "an insertion for each typed character")
        check(changes() == [("object:text-changed:insert", "entry", edit.name, 5 + i, 1, c)
                            for i, c in enumerate(typed)], f"the insertions {changes()}")
        check(text.getText(0, -1) == "エディット" + typed, "the edit's text after typing")
        # Words run to the next word's start, sentences to the next sentence's.
        segments = [
            (pyatspi.TEXT_GRANULARITY_WORD, 0, ("エディット ", 0, 6)),
            (pyatspi.TEXT_GRANULARITY_WORD, 7, ("ab. ", 6, 10)),
            (pyatspi.TEXT_GRANULARITY_WORD, 11, ("Cd", 10, 12)),
            (pyatspi.TEXT_GRANULARITY_SENTENCE, 3, ("エディット ab. ", 0, 10)),
            (pyatspi.TEXT_GRANULARITY_SENTENCE, 10, ("Cd", 10, 12)),
            (pyatspi.TEXT_GRANULARITY_LINE, 4, ("エディット ab. Cd", 0, 12)),
        ]
        for granularity, offset, expected in segments:
            got = tuple(text.getStringAtOffset(offset, granularity))
            check(got == expected, f"{granularity} at {offset}: {got!r}")

        # The click action opens the box: a modal alert with the message and an OK button.
        action = button.queryAction()
        check(action.nActions == 1 and action.getName(0) == "click", "the button's action")
        del events[:]
        action.doAction(0)
        alert = wait_until(lambda: find(app, "alert"), "the message box")
        label = find(alert, "label")
        check(label is not None and label.name.startswith("同じ値です"),
              f"the box's text ({label.name if label else None!r})")
        ok = find(alert, "push button", "OK")
        check(ok is not None, 'the box\'s "OK" button')
        check({"modal", "active"} <= states(alert), f"the box's states {sorted(states(alert))}")
        # What a screen reader reads as the box opens: the window by its caption as it
        # activates, then the focused button within it, and the box's text in its label.
        activated = wait_for_event(events, ("window:activate", "alert", "テスト結果"),
                                   "the box's window activation")
        focused = wait_for_event(events, ("object:state-changed:focused", "push button", "OK", 1),
                                 "the focus on the box's OK button")
        check(activated < focused, "the box activates before its button has the focus")
        check(ok.parent.name == "テスト結果" and ok.parent.getRoleName() == "alert",
              "the focused button is in the box")
        wait_for_event(events, ("object:state-changed:modal", "alert", "テスト結果", 1),
                       "the box's start as a modal dialog")
        lines = []
        dump(alert, lines)
        with open(dump_path, "a") as f:
            f.write("\n".join(lines) + "\n")
        ok.queryAction().doAction(0)
        wait_for_event(events, ("object:state-changed:modal", "alert", "テスト結果", 0),
                       "the box's end")
        wait_until(lambda: find(app, "alert") is None, "the box to close")
        close(proc)
    finally:
        stop(proc)


def checks(program):
    events = listen("object:state-changed:checked", "object:state-changed:indeterminate")
    desktop = pyatspi.Registry.getDesktop(0)
    proc = subprocess.Popen([program])
    try:
        app = wait_until(lambda: app_named(desktop, os.path.basename(program)), "the application")
        frame = wait_until(lambda: find(app, "frame", "Checks"), 'frame "Checks"')
        two_state = wait_until(lambda: find(frame, "check box", "Check1"), 'check box "Check1"')
        three_state = find(frame, "check box", "Check2")
        check(three_state is not None, 'check box "Check2"')
        click = lambda box: lambda: box.queryAction().doAction(0)
        space = lambda: subprocess.run(["xdotool", "windowfocus", "--sync", window_of(proc.pid),
                                        "key", "space"], check=True, timeout=DEADLINE_S)
        # Each step: what it does, the events it must raise in order, the states it leaves.
        steps = [
            ("click Check1", click(two_state), two_state,
             [("checked", 1)], {"checkable", "checked"}),
            ("Space on Check1", space, two_state, [("checked", 0)], {"checkable"}),
            ("click Check2", click(three_state), three_state,
             [("checked", 1)], {"checkable", "checked"}),
            ("click Check2 again", click(three_state), three_state,
             [("checked", 0), ("indeterminate", 1)], {"checkable", "indeterminate"}),
            ("click Check2 a third time", click(three_state), three_state,
             [("indeterminate", 0)], {"checkable"}),
        ]
        for what, act, box, expected, expected_states in steps:
            del events[:]
            act()
            wait_until(lambda: len(events) >= len(expected), f"the events of {what}")
            heard = [(e[0].rsplit(":", 1)[1], e[3]) for e in events if e[2] == box.name]
            check(heard == expected, f"{what}: events {heard}")
            got = states(box) & {"checkable", "checked", "indeterminate"}
            check(got == expected_states, f"{what}: states {sorted(got)}")
        close(proc)
    finally:
        stop(proc)


def loaded(maps):
    return {name for name in ("winsys-atspi", "libdbus", "libatk") if name in maps}


def absent(program):
    proc = subprocess.Popen([program])
    try:
        window_of(proc.pid)
        check(not loaded(maps_of(proc.pid)), "no bridge module, D-Bus or ATK without a bus")
        close(proc)
    finally:
        stop(proc)


# D-Bus's default reply time-out: a program that waited for a bus that is gone would show its
# window only after it.
BUS_TIMEOUT_S = 25


def stale(program, where):
    """A bus announced whose daemon is gone, its socket left behind: connecting is refused."""
    workdir = tempfile.mkdtemp()
    path = os.path.join(workdir, "bus")
    left = socket.socket(socket.AF_UNIX)
    left.bind(path)
    left.close()
    address = f"unix:path={path}"
    env = dict(os.environ)
    if where == "env":
        env["AT_SPI_BUS_ADDRESS"] = address
    else:
        subprocess.run(["xprop", "-root", "-f", "AT_SPI_BUS", "8s", "-set", "AT_SPI_BUS", address],
                       check=True, timeout=DEADLINE_S)
    proc = subprocess.Popen([program], env=env, stderr=subprocess.PIPE, text=True)
    try:
        ids = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid",
                              str(proc.pid)], capture_output=True, text=True,
                             timeout=BUS_TIMEOUT_S - 5).stdout.split()
        check(bool(ids), "the window shows")
        # What "absent" checks for is there: the announcement was heard and the module tried.
        check(loaded(maps_of(proc.pid)) == {"winsys-atspi", "libdbus", "libatk"},
              "the bridge module is loaded for an announced bus")
        check(proc.poll() is None, "the program runs on")
        err = close(proc)
        check("accessibility is off: the accessibility bus cannot be reached" in err,
              f"the program says why accessibility is off ({err.strip()!r})")
    finally:
        stop(proc)


def cpu_and_sleeps(pid):
    """The CPU time the process has used (clock ticks) and how often it went to sleep."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = int(fields[11]) + int(fields[12])  # utime, stime
    with open(f"/proc/{pid}/status") as f:
        sleeps = next(int(line.split()[1]) for line in f
                      if line.startswith("voluntary_ctxt_switches:"))
    return ticks, sleeps


def hung(program):
    """A bus announced whose socket takes connections and never says a word: a hung daemon, or
    a stale socket that some process still holds open."""
    workdir = tempfile.mkdtemp()
    path = os.path.join(workdir, "bus")
    server = socket.socket(socket.AF_UNIX)
    server.bind(path)
    server.listen(8)
    held = []

    def hold():
        while True:
            held.append(server.accept())

    threading.Thread(target=hold, daemon=True).start()
    env = dict(os.environ, AT_SPI_BUS_ADDRESS=f"unix:path={path}")
    proc = subprocess.Popen([program], env=env, stderr=subprocess.PIPE, text=True)
    lines = []
    gave_up = threading.Event()

    def read_stderr():
        for line in proc.stderr:
            lines.append(line)
            if "accessibility is off" in line:
                gave_up.set()

    reader = threading.Thread(target=read_stderr, daemon=True)
    reader.start()
    try:
        ids = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid",
                              str(proc.pid)], capture_output=True, text=True,
                             timeout=BUS_TIMEOUT_S - 5).stdout.split()
        check(bool(ids), "the window shows")
        check(bool(held), "the bus was connected to")
        check(gave_up.wait(DEADLINE_S), f"the program gives up on the bus ({''.join(lines)!r})")
        # Given up, the bridge leaves nothing behind that runs: over a second the idle program
        # uses no CPU and sleeps through (a poll or timer left over would show as many wake-ups).
        before = cpu_and_sleeps(proc.pid)
        time.sleep(1)  # the span measured, not a wait for anything
        after = cpu_and_sleeps(proc.pid)
        check(after[0] == before[0], f"no CPU used once idle ({after[0] - before[0]} ticks)")
        check(after[1] - before[1] <= 2, f"asleep once idle ({after[1] - before[1]} wake-ups)")
        subprocess.run(["xdotool", "windowfocus", "--sync", ids[0], "key", "alt+F4"], check=True,
                       timeout=DEADLINE_S)
        code = proc.wait(timeout=DEADLINE_S)
        reader.join(timeout=DEADLINE_S)
        check(code == 0, f"the program exits cleanly (exit code {code}){''.join(lines)[-2000:]}")
        told = [line for line in lines if "accessibility" in line]
        check(len(told) == 1 and "the accessibility bus does not answer" in told[0],
              f"one line says why accessibility is off ({told!r})")
    finally:
        stop(proc)


def unix_socket_of(address):
    """A connected socket to a D-Bus address on a Unix socket (path or abstract)."""
    keys = dict(part.split("=", 1) for part in address.split(":", 1)[1].split(","))
    where = keys["path"] if "path" in keys else "\0" + keys["abstract"]
    peer = socket.socket(socket.AF_UNIX)
    peer.connect(where)
    return peer


def relay(one, other):
    """Copies what `one` says to `other` until `one` hangs up."""
    try:
        while data := one.recv(65536):
            other.sendall(data)
    except OSError:
        pass
    other.close()


def late(program):
    """A bus that is slow to answer, as one being started is: every connection to it is held
    until the program's window is up, then put through to the real bus."""
    desktop = pyatspi.Registry.getDesktop(0)
    announced = subprocess.run(["xprop", "-root", "AT_SPI_BUS"], capture_output=True,
                               text=True).stdout
    real = announced.split('"')[1]
    workdir = tempfile.mkdtemp()
    path = os.path.join(workdir, "bus")
    server = socket.socket(socket.AF_UNIX)
    server.bind(path)
    server.listen(8)
    answering = threading.Event()

    def put_through(client):
        answering.wait()
        upstream = unix_socket_of(real)
        threading.Thread(target=relay, args=(upstream, client), daemon=True).start()
        relay(client, upstream)

    def hold():
        while True:
            client, _ = server.accept()
            threading.Thread(target=put_through, args=(client,), daemon=True).start()

    threading.Thread(target=hold, daemon=True).start()
    env = dict(os.environ, AT_SPI_BUS_ADDRESS=f"unix:path={path}")
    proc = subprocess.Popen([program], env=env, stderr=subprocess.PIPE, text=True)
    try:
        window_of(proc.pid)
        check(app_named(desktop, "enumcheck") is None, "not on the bus before it answers")
        answering.set()
        app = wait_until(lambda: app_named(desktop, "enumcheck"), "the application on the bus")
        form = wait_until(lambda: find(app, "frame", "Form1"), 'frame "Form1"')
        button = wait_until(lambda: find(form, "push button", "Button1"), 'push button "Button1"')
        check({"active", "showing"} <= states(form), f"the form's states {sorted(states(form))}")
        check("focused" in states(button), "the button has the focus")
        err = close(proc)
        check("accessibility" not in err, f"nothing said about accessibility ({err.strip()!r})")
    finally:
        answering.set()
        stop(proc)


if __name__ == "__main__":
    program, mode = sys.argv[1], sys.argv[2]
    if mode == "published":
        published(program, sys.argv[3])
    elif mode == "checks":
        checks(program)
    elif mode == "hung":
        hung(program)
    elif mode == "late":
        late(program)
    elif mode.startswith("stale-"):
        stale(program, mode[len("stale-"):])
    else:
        absent(program)
    sys.exit(1 if failures else 0)
