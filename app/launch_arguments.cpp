// SPDX-License-Identifier: Apache-2.0
#include "app/launch_arguments.h"

LaunchArguments scanLaunchArguments(const std::vector<std::string>& arguments, LaunchArguments result) {
    std::size_t i = 1;
    while (i < arguments.size()) {
        const std::string& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (hasValue && argument == "--tab") {
            result.tab = arguments[i + 1];
        } else if (hasValue && argument == "--scenario") {
            result.scenario = arguments[i + 1];
        } else if (hasValue && argument == "--tour") {
            result.tour = arguments[i + 1];
        } else if (hasValue && argument == "--snapshot") {
            result.snapshotPath = arguments[i + 1];
        } else {
            if (argument == "--help") result.help = true;
            if (argument == "--version") result.version = true;
            ++i;
            continue;
        }
        i += 2;
    }
    return result;
}

const std::string_view launchUsage =
    R"(Usage: halvane-pocket-cell [--tab TAB] [--scenario SCENARIO] [--tour TOUR] [--snapshot FILE.png]

A ten-sensor pocket edge cell dashboard with a local web studio.

  --tab TAB            tab shown first: almanack (default), sensors, studio, hologram
  --scenario SCENARIO  scenario shown first: quiet (default), hurricane, seismic,
                       sky-shield, solar-flare
  --tour TOUR          study tour recorded at start: study65 (default), study60,
                       study59, storm, study56
  --snapshot FILE.png  save a picture of the first settled screen and quit
  --help               show this help on standard error, then start
  --version            show the version on standard error, then start

The studio and hologram tabs load their pages from the studio server on
127.0.0.1:18788; when nothing listens there, the app starts its own and ends it
on exit. Every start writes halvane_pocket_cell_selftest.json to $TMPDIR (or
/tmp) and prints one self-test line on standard output.

Diagnostics of the studio server helper and of the web page's process are
logged at debug level in the GLib log domain halvane-pocket-cell; run with
G_MESSAGES_DEBUG=halvane-pocket-cell to see them on standard error.
)";
