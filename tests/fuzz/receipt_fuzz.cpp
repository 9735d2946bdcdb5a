// SPDX-License-Identifier: Apache-2.0
// The receipt and the console line for any tab and scenario. The values come
// in as launch arguments do, repaired to UTF-8; the receipt then always
// serialises, parses back to itself and keeps both values as they are, and the
// console line is exactly one line whatever the values hold.

#include "fuzz_input.h"
#include "kernel/pocket_cell_kernel.h"
#include "platform/foundation.h"
#include "selftest/self_test_receipt.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> pieces = fuzz::split(fuzz::bytes(data, size), '\xFE');
    const std::string rawTab = pieces[0];
    const std::string rawScenario = pieces.size() > 1 ? pieces[1] : "quiet";
    const std::string tab = platform::repairUtf8(rawTab);
    const std::string scenario = platform::repairUtf8(rawScenario);
    const PocketSensorReading10 reading = PocketCellKernel::evaluateScenario(scenario);

    const nlohmann::json receipt = selfTestReceipt("org.halvane.PocketCell", tab, scenario, reading);
    const std::optional<std::string> text = platform::prettySortedJson(receipt);
    fuzz::require(text.has_value(), "a receipt of repaired values serialises");
    const nlohmann::json parsed = nlohmann::json::parse(*text, nullptr, false);
    fuzz::require(!parsed.is_discarded(), "the receipt parses");
    fuzz::require(parsed == receipt, "the receipt round-trips");
    fuzz::require(parsed.size() == 10, "the receipt has ten members");
    fuzz::require(parsed["activeTab"] == tab && parsed["activeScenario"] == scenario, "the receipt keeps the values");
    fuzz::require(parsed["activeSealFnv1a64"] == reading.sealFnv1a64Hex(), "the receipt carries the reading's seal");

    // The line is built from the values as stored, repaired or not.
    for (const auto& [t, s] : {std::pair{tab, scenario}, std::pair{rawTab, rawScenario}}) {
        const std::string line = selfTestConsoleLine(t, s, reading);
        fuzz::require(line.starts_with("HALVANE_POCKET_CELL_IOS_SELFTEST_OK seal=" + reading.sealFnv1a64Hex() + " tab="),
                      "the line starts with the marker and the seal");
        for (const char c : line)
            fuzz::require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, "the line holds no control character");
        fuzz::require(line.find(" scenario=") != std::string::npos, "the line names the scenario");
    }
    return 0;
}
