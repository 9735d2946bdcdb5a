#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""The keyboard through the web page and back, as a keyboard user meets it (X11).

Usage: keyboard_through_page.py APP [ROUNDS] (inside a session bus: dbus-run-session).
Starts the app on the studio and on the hologram tab with the studio server it
starts itself, presses Tab and Shift+Tab through the X server (xdotool), and
reads after every press which node has the focus over AT-SPI, as a screen
reader does. Each round goes forwards from the study bar's last button through
the page's cards to the first tab button (the window's wrap), then backwards
from there through the page to the study bar's last button.
"""
import shutil
import subprocess
import sys
import tempfile
import time

import pyatspi

from atspi_app import app_node, fail, launch, walk

LAST_STUDY = "🌀 Globe 09"
FIRST_TAB = "🌅 Almanack"
PAGE_TITLES = {"studio": "🗣️ Halvane Studio", "hologram": "🌌 Study 65 · Pocket Hologram"}
# The page's stops in order: its cards.
PAGE_STOPS = 4
# A focus that moves through WebKit's processes lands within this long on a
# loaded machine; the test waits for the move, never for this.
PATIENCE = 30


def focus_of(pid):
    """Where the keyboard is: ("native", button name), ("page", None), or None when unknown yet."""
    app = app_node(pid)
    if app is None:
        return None
    nodes = walk(app, [])
    for node in nodes:
        state = node.getState()
        if not state.contains(pyatspi.STATE_FOCUSED):
            continue
        if node.getRole() in (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON):
            return ("native", node.name)
        return ("page", None)
    return None


def page_shown(pid, title):
    app = app_node(pid)
    return app is not None and any(n.name == title for n in walk(app, []))


def wait_for(what, predicate):
    deadline = time.monotonic() + PATIENCE
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    fail(f"timed out waiting for {what}")


def press(window, key):
    subprocess.run(["xdotool", "windowfocus", "--sync", window, "key", "--clearmodifiers", key], check=True)


def expect_after(pid, window, key, want, where):
    """Presses key and waits until the focus is at want; returns what it reached."""
    before = focus_of(pid)
    press(window, key)
    deadline = time.monotonic() + PATIENCE
    seen = before
    while time.monotonic() < deadline:
        seen = focus_of(pid)
        if seen == want:
            return
        time.sleep(0.05)
    fail(f"{where}: {key} from {before} reached {seen}, not {want}")


def round_trip(pid, window, tab, number):
    """Forwards from the study bar's last button to the first tab button, then back."""
    page = ("page", None)
    where = f"{tab} round {number}"
    # Shift+Tab from the first tab button wraps to the page's last card; once
    # more through the page backwards lands on the study bar's last button.
    expect_after(pid, window, "shift+Tab", page, where + " (into the page backwards)")
    for _ in range(PAGE_STOPS - 1):
        press(window, "shift+Tab")
    expect_after(pid, window, "shift+Tab", ("native", LAST_STUDY), where + " (out of the page backwards)")
    expect_after(pid, window, "Tab", page, where + " (into the page)")
    for _ in range(PAGE_STOPS - 1):
        press(window, "Tab")
    expect_after(pid, window, "Tab", ("native", FIRST_TAB), where + " (out of the page, wrapping)")


def run(app_path, tab, rounds, work):
    proc, _ = launch(app_path, ["--tab", tab], work)
    try:
        wait_for(f"the {tab} page on the accessibility bus", lambda: page_shown(proc.pid, PAGE_TITLES[tab]))
        window = wait_for("the app's X window", lambda: subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--pid", str(proc.pid)], capture_output=True,
            text=True).stdout.split()[-1:])[0]
        # Start on the first tab button, where GTK puts the focus first or Tab reaches it.
        for _ in range(30):
            if focus_of(proc.pid) == ("native", FIRST_TAB):
                break
            press(window, "Tab")
            time.sleep(0.2)
        wait_for("the first tab button to take the focus", lambda: focus_of(proc.pid) == ("native", FIRST_TAB))
        for number in range(1, rounds + 1):
            round_trip(proc.pid, window, tab, number)
        print(f"{tab}: {rounds} of {rounds} round trips through the page and back")
    finally:
        proc.terminate()
        proc.wait(timeout=30)


def main():
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    work = tempfile.mkdtemp(prefix="hpc-keys-")
    try:
        for tab in ("studio", "hologram"):
            run(sys.argv[1], tab, rounds, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
