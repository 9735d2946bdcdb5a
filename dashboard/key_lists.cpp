// SPDX-License-Identifier: Apache-2.0
// Prints one key list, a key a line, from the tables the app is built from; the
// build configures the manual page's lists with it, and scripts that go through
// every scenario or tab ask it instead of keeping lists of their own.
//
//   hpc_key_lists scenarios|scenario-tags|tabs|native-tabs|tours
//
// scenario-tags prints each scenario's key and tag, separated by a space.

#include "dashboard/dashboard_tables.h"
#include "kernel/pocket_cell_kernel.h"

#include <cstdio>
#include <string_view>

namespace {

void print(std::string_view key) { std::printf("%.*s\n", static_cast<int>(key.size()), key.data()); }

}  // namespace

int main(int argc, char** argv) {
    const std::string_view list = argc == 2 ? argv[1] : "";
    if (list == "scenarios") {
        for (std::string_view key : PocketCellKernel::allScenarioKeys) print(key);
    } else if (list == "scenario-tags") {
        for (std::string_view key : PocketCellKernel::allScenarioKeys) {
            const std::string_view tag = PocketCellKernel::evaluateScenario(key).scenarioTag();
            std::printf("%.*s %.*s\n", static_cast<int>(key.size()), key.data(), static_cast<int>(tag.size()),
                        tag.data());
        }
    } else if (list == "tabs" || list == "native-tabs") {
        for (const Dashboard::TabRow& row : Dashboard::tabTable)
            if (list == "tabs" || Dashboard::showsNativeCards(row.pane)) print(row.key);
    } else if (list == "tours") {
        for (const Dashboard::StudyTourRow& row : Dashboard::studyTourTable) print(row.key);
    } else {
        std::fprintf(stderr, "usage: hpc_key_lists scenarios|scenario-tags|tabs|native-tabs|tours\n");
        return 2;
    }
    return 0;
}
