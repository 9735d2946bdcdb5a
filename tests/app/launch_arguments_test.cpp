// SPDX-License-Identifier: Apache-2.0
#include "app/launch_arguments.h"

#include <gtest/gtest.h>

namespace {

struct LaunchCase {
    const char* name;
    std::vector<std::string> arguments;  // without the program path
    std::string tab;
    std::string scenario;
    std::string tour;
    std::optional<std::string> snapshot;
};

const LaunchArguments defaults{.tab = "almanack", .scenario = "quiet", .tour = "study65", .snapshotPath = {}};

TEST(LaunchArguments, ScanFollowsTheRules) {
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
    EXPECT_FALSE(scanLaunchArguments({"--help"}, defaults).help) << "the program path";
}

TEST(LaunchArguments, ProgramPathIsNeverExamined) {
    const LaunchArguments result = scanLaunchArguments({"--tab", "sensors"}, defaults);
    EXPECT_EQ(result.tab, "almanack");
    EXPECT_EQ(scanLaunchArguments({}, defaults).tab, "almanack");
}

}  // namespace
