#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Reads the running app's accessibility tree over AT-SPI, as a screen reader would.

Usage: accessibility_tree.py APP (inside a session bus: dbus-run-session).
Starts the app, waits until its window is on the accessibility bus, and checks
that the header title, the seal line and the fourteen buttons are there by name,
that the shown tab and scenario read as pressed, that every button has the
click action, that no node is named after a
type, and that hidden views (the web pane's study bar, the guide card on the
sensors tab) are not announced.
"""
import shutil
import sys
import tempfile
import time

import pyatspi

from atspi_app import app_node, fail, launch, walk

TITLE = "Jorvald Halvane — Personal AI Guide & 10-Sensor Cell"
BUTTONS = [
    "🌅 Almanack", "📡 10 Sensors", "🗣️ 3D Studio", "🌌 Hologram",
    "🌌 Study 65", "🛡️ Sky 60", "🦾 Hand 59", "🌀 Storm 09", "🧮 MATH 56",
    "🌤️ Quiet Day", "🌀 Cat-5 Storm", "🌍 Seismic 1.4g", "🛡️ Sky Shield", "☀️ Solar X-Flare",
]
PRESSED = {"🌅 Almanack", "🌤️ Quiet Day"}
# Each button's frame on the first screen in the 390 px window: tabs, study tours, scenarios.
BUTTON_SIZES = [(88, 32)] * 4 + [(66, 26)] * 5 + [(114, 27)] * 3 + [(173, 27)] * 2
TYPE_NAME_MARKS = ("Hpc", "Gtk", "WebKit")
STUDIO_PAGE_TITLE = "🗣️ Halvane Studio"


def read_tree(proc):
    """Every node of the app's tree, once its window is on the bus and shows the title."""
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        app = app_node(proc.pid)
        if app is not None:
            nodes = walk(app, [])
            if any(n.name == TITLE for n in nodes):
                return nodes
        time.sleep(0.1)
    fail("the app never appeared on the accessibility bus")


# Where GTK draws the titlebar itself (Wayland), its window buttons are GTK's, not the app's.
WINDOW_CONTROLS = {"Close", "Minimize", "Maximize"}


def buttons_of(nodes):
    return [n for n in nodes if n.getRole() in (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON)
            and n.name not in WINDOW_CONTROLS]


def pressed_names(nodes):
    return {b.name for b in buttons_of(nodes) if b.getState().contains(pyatspi.STATE_PRESSED)}


def action_names(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def has_seal_line(labels, seal):
    return any(name.startswith("SEALED_POCKET_CELL: ") and name.endswith(f"seal_fnv1a64={seal}") for name in labels)


def check_first_screen(proc, seal):
    nodes = read_tree(proc)
    frames = [n.name for n in nodes if n.getRole() == pyatspi.ROLE_FRAME]
    if frames != ["Halvane Pocket Cell"]:
        fail(f"window names: {frames}")
    labels = [n.name for n in nodes if n.getRole() == pyatspi.ROLE_LABEL]
    if TITLE not in labels:
        fail(f"header title not found among {len(labels)} labels")
    if not has_seal_line(labels, seal):
        fail(f"seal line for {seal} not found")
    buttons = buttons_of(nodes)
    names = [b.name for b in buttons]
    # The web pane's study bar is hidden, so its buttons are not announced.
    if names != BUTTONS:
        fail(f"buttons in reading order: {names}")
    if pressed_names(nodes) != PRESSED:
        fail(f"pressed buttons: {sorted(pressed_names(nodes))}")
    if not all(b.getState().contains(pyatspi.STATE_FOCUSABLE) for b in buttons):
        fail("a button is not focusable")
    # What a screen reader highlights and where it clicks is the button as drawn.
    sizes = [tuple(b.queryComponent().getExtents(pyatspi.WINDOW_COORDS))[2:] for b in buttons]
    if sizes != BUTTON_SIZES:
        fail(f"button extents: {sizes}")
    # A screen reader presses a button through its click action.
    without_click = [b.name for b in buttons if "click" not in action_names(b)]
    if without_click:
        fail(f"buttons without the click action: {without_click}")
    leaked = [n.name for n in nodes if any(mark in n.name for mark in TYPE_NAME_MARKS)]
    if leaked:
        fail(f"nodes named after their type: {leaked[:5]}")
    print(f"first screen: ok ({len(labels)} labels, {len(buttons)} buttons)")


def check_sensors_tab(proc, seal):
    """The sensors tab hides the guide card: its speech and study-tour buttons go silent."""
    nodes = read_tree(proc)
    if not has_seal_line([n.name for n in nodes if n.getRole() == pyatspi.ROLE_LABEL], seal):
        fail(f"seal line for {seal} not found on the sensors tab")
    if any(n.name.startswith("“") for n in nodes if n.getRole() == pyatspi.ROLE_LABEL):
        fail("the hidden speech is still announced")
    names = [b.name for b in buttons_of(nodes)]
    if names != BUTTONS[:4] + BUTTONS[9:]:
        fail(f"buttons on the sensors tab: {names}")
    if pressed_names(nodes) != {"📡 10 Sensors", "🌤️ Quiet Day"}:
        fail(f"pressed buttons on the sensors tab: {sorted(pressed_names(nodes))}")
    print("sensors tab: ok")


def check_studio_tab(proc, seal):
    """The web view is named by the page it shows, never by its widget type."""
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        nodes = read_tree(proc)
        if any(n.name == STUDIO_PAGE_TITLE for n in nodes):
            leaked = [n.name for n in nodes if any(mark in n.name for mark in TYPE_NAME_MARKS)]
            if leaked:
                fail(f"nodes named after their type on the studio tab: {leaked[:5]}")
            names = [b.name for b in buttons_of(nodes)]
            if names != BUTTONS[:4] + ["🌌 Study 65", "🛡️ Sky 60", "🦾 Hand 59", "🌀 Globe 09"]:
                fail(f"buttons on the studio tab: {names}")
            print("studio tab: ok")
            return
        time.sleep(0.1)
    fail("the studio page's title never named the web view")


def main():
    work = tempfile.mkdtemp(prefix="hpc-a11y-")
    try:
        for arguments, check in (([], check_first_screen), (["--tab", "sensors"], check_sensors_tab),
                                (["--tab", "studio"], check_studio_tab)):
            proc, seal = launch(sys.argv[1], arguments, work)
            try:
                check(proc, seal)
            finally:
                proc.terminate()
                proc.wait(timeout=30)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
