// SPDX-License-Identifier: Apache-2.0
#include "app/launch_arguments.h"

#include "dashboard/dashboard_tables.h"
#include "kernel/pocket_cell_kernel.h"

// Turns the argument list into a LaunchArguments and composes the help text; the two jobs share no
// state. The scan writes into its own copy of the defaults, so a field that no flag sets comes
// back as the caller passed it. Values are not checked against the key tables here. The help text
// reads its keys from those tables, so a key added there is listed without a change here.
LaunchArguments scanLaunchArguments(const std::vector<std::string>& arguments, LaunchArguments result) {
    std::size_t i = 1;
    while (i < arguments.size()) {
        const std::string& argument = arguments[i];
        // False for the last element, which keeps i + 1 in range: a closing "--tab" falls to the
        // last branch and changes nothing.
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

namespace {

// Option descriptions start in this column; a key list wraps before the key
// that would carry a line past usageWidth.
constexpr std::size_t descriptionColumn = 23;
constexpr std::size_t usageWidth = 85;

// One option whose value is a key: "  --tab TAB", then the lead text, then every
// key, the first (the launch default) marked as such.
template <typename Keys>
void appendKeyOption(std::string& usage, std::string_view option, std::string_view lead, const Keys& keys) {
    std::string line = "  ";
    // resize() pads but would also cut: "  --scenario SCENARIO" is 21 characters and gets two
    // spaces, while an option text over 21 characters would lose its end.
    line.append(option).resize(descriptionColumn, ' ');
    line.append(lead);
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        std::string word(keys[i]);
        // Goes by position alone, so each table's first key must match the controller's initial
        // value. Added before the width test, so the mark counts towards the line.
        if (i == 0) word += " (default)";
        if (i + 1 < std::size(keys)) word += ",";
        // The 1 is the space before the word: after 80 characters a word of 4 still fits, one of 5
        // wraps.
        if (line.size() + 1 + word.size() > usageWidth) {
            usage += line + "\n";
            // One short of the column, because the append below puts a space before the word.
            line.assign(descriptionColumn - 1, ' ');
        }
        line += " " + word;
    }
    usage += line + "\n";
}

}  // namespace

std::string launchUsage() {
    std::string usage =
        "Usage: halvane-pocket-cell [--tab TAB] [--scenario SCENARIO] [--tour TOUR] [--snapshot FILE.png]\n"
        "\n"
        "A ten-sensor pocket edge cell dashboard with a local web studio.\n"
        "\n";
    appendKeyOption(usage, "--tab TAB", "tab shown first:", Dashboard::keysOf(Dashboard::tabTable));
    appendKeyOption(usage, "--scenario SCENARIO", "scenario shown first:", PocketCellKernel::allScenarioKeys);
    appendKeyOption(usage, "--tour TOUR", "study tour recorded at start:", Dashboard::keysOf(Dashboard::studyTourTable));
    // Aligned by hand to column 23; changing descriptionColumn does not move these lines.
    usage += R"(  --snapshot FILE.png  save a picture of the first settled screen and quit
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
    return usage;
}
