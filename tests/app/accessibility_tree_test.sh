#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The running app read through AT-SPI on a private session bus, whose
# accessibility bus starts on demand. -B: no bytecode of the shared module in the source tree.
set -euo pipefail
exec dbus-run-session -- /usr/bin/python3 -B "$(dirname "$0")/accessibility_tree.py" "$1"
