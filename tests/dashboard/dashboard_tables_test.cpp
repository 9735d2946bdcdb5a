// SPDX-License-Identifier: Apache-2.0
#include "dashboard/dashboard_tables.h"
#include "kernel/pocket_cell_kernel.h"

#include <gtest/gtest.h>

#include <set>
#include <string_view>
#include <vector>

namespace {

// A scenario the kernel has but the buttons lack could be launched but never tapped.
TEST(DashboardTables, ScenarioButtonsFollowTheKernelsScenarios) {
    const std::vector<std::string_view> kernelKeys(PocketCellKernel::allScenarioKeys.begin(),
                                                   PocketCellKernel::allScenarioKeys.end());
    EXPECT_EQ(Dashboard::keysOf(Dashboard::scenarioButtonTable), kernelKeys);
}

// The buttons are kept in maps by key: a repeated key would lose a button.
TEST(DashboardTables, KeysAreUniqueWithinEachTable) {
    for (const auto& keys : {Dashboard::keysOf(Dashboard::tabTable), Dashboard::keysOf(Dashboard::studyTourTable),
                             Dashboard::keysOf(Dashboard::scenarioButtonTable)}) {
        EXPECT_EQ(std::set<std::string_view>(keys.begin(), keys.end()).size(), keys.size()) << keys.front();
    }
}

TEST(DashboardTables, TabPaneIsLookedUpByTheWholeKey) {
    const struct {
        std::string_view key;
        Dashboard::TabPane pane;
    } cases[] = {
        {"almanack", Dashboard::TabPane::AllCards},
        {"sensors", Dashboard::TabPane::SensorCards},
        {"studio", Dashboard::TabPane::StudioPage},
        {"hologram", Dashboard::TabPane::HologramPage},
        {"Studio", Dashboard::TabPane::AllCards},
        {"studio ", Dashboard::TabPane::AllCards},
        {"sensor", Dashboard::TabPane::AllCards},
        {"", Dashboard::TabPane::AllCards},
    };
    for (const auto& c : cases) EXPECT_EQ(Dashboard::tabPane(c.key), c.pane) << '"' << c.key << '"';
}

}  // namespace
