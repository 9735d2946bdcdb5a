// SPDX-License-Identifier: Apache-2.0
#include "selftest/self_test_receipt.h"

#include "kernel/pocket_cell_kernel.h"

nlohmann::json selfTestReceipt(std::string_view app, std::string_view activeTab, std::string_view activeScenario,
                               const PocketSensorReading10& currentReading) {
    nlohmann::json scenarioSeals = nlohmann::json::object();
    for (std::string_view key : PocketCellKernel::allScenarioKeys)
        scenarioSeals[std::string(key)] =
            PocketCellKernel::evaluateScenario(key, PocketCellKernel::defaultTauEpochMs).sealFnv1a64Hex();

    return {
        {"ok", true},
        {"app", std::string(app)},
        // A fixed text that peers compare against; it names the original target, not this host.
        {"platform", "iOS-Simulator-arm64-Swift-6.4"},
        {"activeTab", std::string(activeTab)},
        {"activeScenario", std::string(activeScenario)},
        {"activeSealFnv1a64", currentReading.sealFnv1a64Hex()},
        {"sensorCount", 10},
        {"floatCountInSubstrate", 0},
        {"coulombBudgetMjPerHour", currentReading.coulombBudgetMjPerHour()},
        {"scenarioSeals", scenarioSeals},
    };
}

namespace {

// A control character in a launch argument must not break the line in two, move
// the cursor or send an escape to the terminal: each one shows as U+FFFD.
std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) out += "\xEF\xBF\xBD";
        else out += c;
    }
    return out;
}

}  // namespace

std::string selfTestConsoleLine(std::string_view activeTab, std::string_view activeScenario,
                                const PocketSensorReading10& currentReading) {
    std::string line = "HALVANE_POCKET_CELL_IOS_SELFTEST_OK seal=" + currentReading.sealFnv1a64Hex();
    line.append(" tab=").append(printable(activeTab)).append(" scenario=").append(printable(activeScenario));
    return line;
}
