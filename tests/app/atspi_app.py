# SPDX-License-Identifier: Apache-2.0
"""The running app as a screen reader meets it over AT-SPI: started, found on the
accessibility bus by its process, and its tree read. Shared by the scripts beside it."""
import os
import subprocess
import sys

import pyatspi


def fail(message):
    print(f"FAIL: {message}", file=sys.stderr)
    sys.exit(1)


def launch(app_path, arguments, work):
    """Starts the app on the accessibility bus with TMPDIR at work; returns it and the seal of its console line."""
    env = dict(os.environ, TMPDIR=work)
    env.pop("NO_AT_BRIDGE", None)  # the app must join the accessibility bus
    proc = subprocess.Popen([app_path, *arguments], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env,
                            text=True)
    line = proc.stdout.readline().strip()
    if " seal=" not in line:
        proc.terminate()
        fail(f"no console line: {line!r}")
    return proc, line.split(" seal=")[1].split()[0]


def app_node(pid):
    """The app's node on the bus once it has a window, else None."""
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.get_process_id() == pid and app.childCount > 0:
            return app
    return None


def walk(node, found, depth=0):
    """Every node under node, in reading order; a web page's tree is cut off at a depth no real one reaches."""
    found.append(node)
    if depth > 60:
        return found
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            walk(child, found, depth + 1)
    return found
