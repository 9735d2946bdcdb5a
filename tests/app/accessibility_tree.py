#!/usr/bin/python3
"""Reads the running app's accessibility tree over AT-SPI, as a screen reader would.

Usage: accessibility_tree.py APP (inside a session bus: dbus-run-session).
Starts the app, waits until its window is on the accessibility bus, and checks
that the header title, the seal line and the fourteen buttons are there by name,
that the shown tab and scenario read as pressed, that hidden views (the web
pane's study bar) are not announced and that no node is named after a type.
"""
import os
import subprocess
import sys
import tempfile
import time

import pyatspi

TITLE = "Jorvald Halvane — Personal AI Guide & 10-Sensor Cell"
BUTTONS = [
    "🌅 Almanack", "📡 10 Sensors", "🗣️ 3D Studio", "🌌 Hologram",
    "🌌 Study 65", "🛡️ Sky 60", "🦾 Hand 59", "🌀 Storm 09", "🧮 MATH 56",
    "🌤️ Quiet Day", "🌀 Cat-5 Storm", "🌍 Seismic 1.4g", "🛡️ Sky Shield", "☀️ Solar X-Flare",
]
PRESSED = {"🌅 Almanack", "🌤️ Quiet Day"}
TYPE_NAME_MARKS = ("gtkmm__", "Hpc", "Gtk")


def fail(message):
    print(f"FAIL: {message}", file=sys.stderr)
    sys.exit(1)


def walk(node, found):
    found.append(node)
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            walk(child, found)
    return found


def app_window(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.get_process_id() == pid and app.childCount > 0:
            return app
    return None


def main():
    app_path = sys.argv[1]
    work = tempfile.mkdtemp(prefix="hpc-a11y-")
    env = dict(os.environ, TMPDIR=work)
    env.pop("NO_AT_BRIDGE", None)  # the app must join the accessibility bus
    proc = subprocess.Popen([app_path], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env, text=True)
    try:
        line = proc.stdout.readline().strip()
        if " seal=" not in line:
            fail(f"no console line: {line!r}")
        seal = line.split(" seal=")[1].split()[0]

        # Start-up is over once the line is out; the bus answers once the window is exposed.
        deadline = time.monotonic() + 60
        nodes = []
        while time.monotonic() < deadline:
            app = app_window(proc.pid)
            if app is not None:
                nodes = walk(app, [])
                if any(n.name == TITLE for n in nodes):
                    break
            time.sleep(0.1)
        if not nodes:
            fail("the app never appeared on the accessibility bus")

        frames = [n.name for n in nodes if n.getRole() == pyatspi.ROLE_FRAME]
        if frames != ["Halvane Pocket Cell"]:
            fail(f"window names: {frames}")
        labels = [n.name for n in nodes if n.getRole() == pyatspi.ROLE_LABEL]
        if TITLE not in labels:
            fail(f"header title not found among {len(labels)} labels")
        if not any(name.startswith("SEALED_POCKET_CELL: ") and name.endswith(f"seal_fnv1a64={seal}") for name in labels):
            fail(f"seal line for {seal} not found")
        buttons = [n for n in nodes if n.getRole() in (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON)]
        names = [b.name for b in buttons]
        if names != BUTTONS:
            fail(f"buttons in reading order: {names}")
        pressed = {b.name for b in buttons if b.getState().contains(pyatspi.STATE_PRESSED)}
        if pressed != PRESSED:
            fail(f"pressed buttons: {sorted(pressed)}")
        if not all(b.getState().contains(pyatspi.STATE_FOCUSABLE) for b in buttons):
            fail("a button is not focusable")
        leaked = [n.name for n in nodes if any(mark in n.name for mark in TYPE_NAME_MARKS)]
        if leaked:
            fail(f"nodes named after their type: {leaked[:5]}")
        print(f"accessibility tree: ok ({len(nodes)} nodes, {len(labels)} labels, {len(buttons)} buttons)")
    finally:
        proc.terminate()
        proc.wait(timeout=30)


if __name__ == "__main__":
    main()
