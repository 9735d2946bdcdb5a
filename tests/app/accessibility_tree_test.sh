#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The running app read through AT-SPI on a private session bus, whose
# accessibility bus starts on demand.
set -euo pipefail
exec dbus-run-session -- /usr/bin/python3 "$(dirname "$0")/accessibility_tree.py" "$1"
