// SPDX-License-Identifier: Apache-2.0
// UTF-8 repair: the output is valid UTF-8, repairing it again changes nothing,
// and valid input comes back unchanged. Validity is judged by the JSON
// library's own UTF-8 check, not by the code under test.

#include "fuzz_input.h"
#include "platform/foundation.h"

#include <nlohmann/json.hpp>

namespace {

bool isValidUtf8(const std::string& text) {
    try {
        (void)nlohmann::json(text).dump();
        return true;
    } catch (const nlohmann::json::type_error&) {
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(fuzz::bytes(data, size));
    const std::string repaired = platform::repairUtf8(input);
    fuzz::require(isValidUtf8(repaired), "repaired text is valid UTF-8");
    fuzz::require(platform::repairUtf8(repaired) == repaired, "repair is idempotent");
    if (isValidUtf8(input)) fuzz::require(repaired == input, "valid input comes back unchanged");
    // Each bad byte becomes at most one U+FFFD (three bytes), and good bytes stay.
    fuzz::require(repaired.size() <= 3 * input.size(), "repair grows text by at most three times");
    return 0;
}
