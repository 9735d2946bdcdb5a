// SPDX-License-Identifier: Apache-2.0
#include "app/launch_arguments.h"
#include "dashboard/dashboard_tables.h"
#include "kernel/pocket_cell_kernel.h"

#include <gtest/gtest.h>

namespace {

// Runs tables of argument lists through scanLaunchArguments and compares the result with fixed
// defaults, then checks the text of launchUsage against the key tables. The scan cases pin down
// one left-to-right walk in which a flag takes the next argument as its value, whatever that looks
// like, and unknown words are passed over alone. The usage test also ties the defaults used here
// to the first key of each table, so the two have to change together.
struct LaunchCase {
    const char* name;
    std::vector<std::string> arguments;  // without the program path
    std::string tab;
    std::string scenario;
    std::string tour;
    // Unset means no snapshot was asked for, which differs from an empty path; the rows write it
    // as {}.
    std::optional<std::string> snapshot;
};

// Each key differs from the others, so a value landing in the wrong field shows up. Fields not
// named here, such as help and version, keep their own initial values.
const LaunchArguments defaults{.tab = "almanack", .scenario = "quiet", .tour = "study65", .snapshotPath = {}};

TEST(LaunchArguments, ScanFollowsTheRules) {
    // In the flag-like row, --tab consumes "--scenario" as its value, which leaves "seismic" as a
    // lone unknown word, so the scenario stays "quiet". Keys are not checked against the tables:
    // "hologram", "tornado" and an empty string come back as given.
    const LaunchCase cases[] = {
        {"no arguments", {}, "almanack", "quiet", "study65", {}},
        {"tab and scenario", {"--tab", "sensors", "--scenario", "hurricane"}, "sensors", "hurricane", "study65", {}},
        {"tour", {"--tour", "storm"}, "almanack", "quiet", "storm", {}},
        {"flag without value is ignored", {"--scenario"}, "almanack", "quiet", "study65", {}},
        {"last complete occurrence wins", {"--tab", "studio", "--tab", "hologram"}, "hologram", "quiet", "study65", {}},
        {"dangling repeat keeps the earlier value", {"--tab", "studio", "--tab"}, "studio", "quiet", "study65", {}},
        {"value that looks like a flag is taken", {"--tab", "--scenario", "seismic"}, "--scenario", "quiet", "study65",
         {}},
        {"capitalised flag is not a flag", {"--TAB", "sensors"}, "almanack", "quiet", "study65", {}},
        {"joined form is not a flag", {"--tab=sensors"}, "almanack", "quiet", "study65", {}},
        {"unrecognised argument skipped alone", {"--verbose", "--tab", "sensors"}, "sensors", "quiet", "study65", {}},
        {"empty value", {"--scenario", ""}, "almanack", "", "study65", {}},
        {"unknown key kept", {"--scenario", "tornado"}, "almanack", "tornado", "study65", {}},
        {"snapshot", {"--snapshot", "out.png", "--tab", "studio"}, "studio", "quiet", "study65", "out.png"},
        {"tab takes the snapshot flag as its value", {"--tab", "--snapshot", "out.png"}, "--snapshot", "quiet",
         "study65", {}},
        {"dangling snapshot", {"--snapshot"}, "almanack", "quiet", "study65", {}},
    };
    for (const LaunchCase& c : cases) {
        // The scan skips the first element, so without this placeholder each row would lose its
        // first argument.
        std::vector<std::string> arguments{"halvane-pocket-cell"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const LaunchArguments result = scanLaunchArguments(arguments, defaults);
        EXPECT_EQ(result.tab, c.tab) << c.name;
        EXPECT_EQ(result.scenario, c.scenario) << c.name;
        EXPECT_EQ(result.tour, c.tour) << c.name;
        EXPECT_EQ(result.snapshotPath, c.snapshot) << c.name;
    }
}

TEST(LaunchArguments, HelpAndVersionAreFoundByTheSameScan) {
    const struct {
        const char* name;
        std::vector<std::string> arguments;  // without the program path
        bool help, version;
        // Shows whether a word was consumed as a value. In "after a dangling flag" the second
        // --tab takes "--help", so the tab becomes "--help" and help stays false, while --version
        // stands on its own and counts.
        std::string tab;
    } cases[] = {
        {"help", {"--help"}, true, false, "almanack"},
        {"version", {"--version"}, false, true, "almanack"},
        {"among other flags", {"--tab", "sensors", "--help", "--scenario", "seismic"}, true, false, "sensors"},
        {"a tab's value", {"--tab", "--help"}, false, false, "--help"},
        {"a snapshot's value", {"--snapshot", "--version"}, false, false, "almanack"},
        {"dangling flag before it", {"--scenario", "x", "--tour", "--version"}, false, false, "almanack"},
        {"after a dangling flag", {"--tab", "studio", "--tab", "--help", "--version"}, false, true, "--help"},
        {"not a joined or capitalised form", {"--help=all", "--HELP", "-h"}, false, false, "almanack"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments{"halvane-pocket-cell"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const LaunchArguments result = scanLaunchArguments(arguments, defaults);
        EXPECT_EQ(result.help, c.help) << c.name;
        EXPECT_EQ(result.version, c.version) << c.name;
        EXPECT_EQ(result.tab, c.tab) << c.name;
    }
    // Here --help is element 0, the place of the program path, so it must not count.
    EXPECT_FALSE(scanLaunchArguments({"--help"}, defaults).help) << "the program path";
}

TEST(LaunchArguments, ProgramPathIsNeverExamined) {
    // If element 0 were read, the tab would become "sensors"; skipped, it leaves "sensors" as an
    // unknown word.
    const LaunchArguments result = scanLaunchArguments({"--tab", "sensors"}, defaults);
    EXPECT_EQ(result.tab, "almanack");
    // An empty list has not even a program path, and must give the defaults.
    EXPECT_EQ(scanLaunchArguments({}, defaults).tab, "almanack");
}

// The option's description in the usage text, its wrapped lines joined.
std::string usageDescription(const std::string& usage, const std::string& option) {
    // The newline and two spaces before the option and the space after it match only a whole
    // option name at the start of an indented line, not a mention within a description.
    const std::size_t start = usage.find("\n  " + option + " ");
    if (start == std::string::npos) return {};
    std::string description;
    std::size_t lineStart = start + 1;
    do {
        const std::size_t lineEnd = usage.find('\n', lineStart);
        // Descriptions start at column 23, after the option and its padding. For a line from 100
        // to 160 this takes 37 characters from 123. Joining with one space makes the result
        // independent of where the text wraps.
        description += (description.empty() ? "" : " ") + usage.substr(lineStart + 23, lineEnd - lineStart - 23);
        // A following line that starts with 23 spaces continues the description; the next option
        // has its name there and ends the loop. After a final newline lineStart equals the text's
        // size, which compare accepts and finds unequal.
        lineStart = lineEnd + 1;
    } while (usage.compare(lineStart, 23, std::string(23, ' ')) == 0);
    return description;
}

// Builds the list as the usage text words it: keys "a" and "b" give " a (default), b". The leading
// space separates it from the colon in the expected strings.
template <typename Keys>
std::string keyList(const Keys& keys) {
    std::string list;
    for (std::size_t i = 0; i < std::size(keys); ++i)
        list += std::string(i ? ", " : " ") + std::string(keys[i]) + (i ? "" : " (default)");
    return list;
}

// The lists come from the tables, the first key being the launch default, and
// the option lines wrap within 85 columns.
TEST(LaunchArguments, UsageListsTheKeysOfEachTable) {
    const std::string usage = launchUsage();
    EXPECT_EQ(usageDescription(usage, "--tab"), "tab shown first:" + keyList(Dashboard::keysOf(Dashboard::tabTable)));
    EXPECT_EQ(usageDescription(usage, "--scenario"),
              "scenario shown first:" + keyList(PocketCellKernel::allScenarioKeys));
    EXPECT_EQ(usageDescription(usage, "--tour"),
              "study tour recorded at start:" + keyList(Dashboard::keysOf(Dashboard::studyTourTable)));
    // Reordering a table so that another key comes first fails here, even if the usage text
    // follows the new order.
    EXPECT_EQ(Dashboard::tabTable.front().key, defaults.tab);
    EXPECT_EQ(PocketCellKernel::allScenarioKeys.front(), defaults.scenario);
    EXPECT_EQ(Dashboard::studyTourTable.front().key, defaults.tour);
    std::size_t lineStart = 0;
    // Each pass measures one line ended by a newline; text after the last newline is not measured.
    for (std::size_t end; (end = usage.find('\n', lineStart)) != std::string::npos; lineStart = end + 1) {
        const std::string line = usage.substr(lineStart, end - lineStart);
        // Only indented lines, the options and their continuations, are held to the limit.
        if (line.starts_with("  ")) {
            EXPECT_LE(line.size(), 85u) << line;
        }
    }
}

}  // namespace
