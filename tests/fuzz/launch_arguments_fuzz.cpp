// SPDX-License-Identifier: Apache-2.0
// The launch-argument scan against its documented rules, on argument lists
// built from the input: elements are separated by NUL (argv cannot hold one),
// and the one-byte elements 0x01-0x04 stand for the four flags.

#include "app/launch_arguments.h"
#include "fuzz_input.h"

#include <optional>

namespace {

const std::string_view flags[] = {"--tab", "--scenario", "--tour", "--snapshot"};

// The rules read as a model: walking from element 1, a flag with an element
// after it takes that element as its value and the walk resumes after the
// value; anything else is passed over alone. Later values replace earlier ones.
LaunchArguments model(const std::vector<std::string>& arguments, LaunchArguments result) {
    std::optional<std::string>* slots[4] = {nullptr, nullptr, nullptr, &result.snapshotPath};
    std::optional<std::string> tab, scenario, tour;
    slots[0] = &tab;
    slots[1] = &scenario;
    slots[2] = &tour;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        for (int f = 0; f < 4; ++f) {
            if (arguments[i] == flags[f] && i + 1 < arguments.size()) {
                *slots[f] = arguments[++i];
                break;
            }
        }
    }
    if (tab) result.tab = *tab;
    if (scenario) result.scenario = *scenario;
    if (tour) result.tour = *tour;
    return result;
}

bool same(const LaunchArguments& a, const LaunchArguments& b) {
    return a.tab == b.tab && a.scenario == b.scenario && a.tour == b.tour && a.snapshotPath == b.snapshotPath;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> arguments = fuzz::split(fuzz::bytes(data, size), '\0');
    for (std::string& argument : arguments)
        if (argument.size() == 1 && argument[0] >= 1 && argument[0] <= 4) argument = flags[argument[0] - 1];
    const LaunchArguments defaults{"almanack", "quiet", "study65", std::nullopt};

    const LaunchArguments scanned = scanLaunchArguments(arguments, defaults);
    fuzz::require(same(scanned, model(arguments, defaults)), "scan follows the documented rules");

    // Element 0 is never examined.
    std::vector<std::string> renamed = arguments;
    renamed[0] = "--tab";
    fuzz::require(same(scanLaunchArguments(renamed, defaults), scanned), "element 0 is never examined");

    // After a plain element the next one is always examined: a flag there
    // without a value changes nothing, and one with a value wins.
    std::vector<std::string> plain = arguments;
    plain.emplace_back("plain");
    const LaunchArguments before = scanLaunchArguments(plain, defaults);
    for (std::string_view flag : flags) {
        std::vector<std::string> longer = plain;
        longer.emplace_back(flag);
        fuzz::require(same(scanLaunchArguments(longer, defaults), before), "a trailing flag without value is ignored");
        longer.emplace_back("last\x01value");
        const LaunchArguments last = scanLaunchArguments(longer, defaults);
        LaunchArguments expected = before;
        if (flag == "--tab") expected.tab = longer.back();
        if (flag == "--scenario") expected.scenario = longer.back();
        if (flag == "--tour") expected.tour = longer.back();
        if (flag == "--snapshot") expected.snapshotPath = longer.back();
        fuzz::require(same(last, expected), "the last complete occurrence wins, and only its field changes");
    }
    return 0;
}
