// SPDX-License-Identifier: Apache-2.0
#pragma once
// The launch-argument scan: "--tab", "--scenario", "--tour" and "--snapshot",
// each followed by its value. "--help" and "--version" are skipped like any
// other unknown element; the scan only notes where one stood on its own.
// Pure: it knows nothing of the screen.
//
// A flag with a value counts only when a value follows it; the value is taken
// unchanged, even when empty or itself a flag, and the scan moves past it, so
// "--tab --help" names a tab and asks for no help. Anything else is skipped one
// element at a time. The last complete occurrence wins. Flags
// are matched as whole, case-sensitive texts: "--TAB" and "--tab=sensors" are
// not flags. Element 0, the program path, is never examined.
//
//   {"app", "--tab", "--scenario", "seismic"}  ->  tab "--scenario", scenario unchanged

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct LaunchArguments {
    std::string tab;
    std::string scenario;
    std::string tour;
    // Where to write a PNG of the first settled frame; only harnesses use it.
    std::optional<std::string> snapshotPath;
    // Print the usage or the version on standard error; the app starts all the same.
    bool help = false;
    bool version = false;
};

// The "--help" text: the flags, and the keys of the tabs, scenarios and tours
// as their tables list them.
std::string launchUsage();

// Returns `defaults` with every flag found in `arguments` applied.
LaunchArguments scanLaunchArguments(const std::vector<std::string>& arguments, LaunchArguments defaults);
