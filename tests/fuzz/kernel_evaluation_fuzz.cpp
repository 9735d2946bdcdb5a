// SPDX-License-Identifier: Apache-2.0
// Kernel evaluation for any key and any tau: total and free of undefined
// behaviour (the sanitizers watch), tau copied unchanged, every other field
// the key's row (the quiet row for a key the kernel does not know), and the
// derived texts well formed.

#include "fuzz_input.h"
#include "kernel/pocket_cell_kernel.h"

#include <algorithm>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return 0;
    std::int64_t tau;
    std::memcpy(&tau, data, sizeof tau);
    std::string key(fuzz::bytes(data + 8, size - 8));
    // A small leading byte picks a real key, so the fuzzer reaches every row.
    if (key.size() == 1 && static_cast<unsigned char>(key[0]) < PocketCellKernel::allScenarioKeys.size())
        key = PocketCellKernel::allScenarioKeys[static_cast<unsigned char>(key[0])];

    const PocketSensorReading10 reading = PocketCellKernel::evaluateScenario(key, tau);
    fuzz::require(reading.tauEpochMs() == tau, "tau is copied unchanged");

    const bool known = std::find(PocketCellKernel::allScenarioKeys.begin(), PocketCellKernel::allScenarioKeys.end(),
                                 key) != PocketCellKernel::allScenarioKeys.end();
    fuzz::require(reading.scenarioKey() == (known ? std::string_view(key) : "quiet"), "the row is the key's or quiet");
    PocketSensorReading10::Fields row = PocketCellKernel::evaluateScenario(known ? key : "quiet").fields();
    row.tauEpochMs = tau;
    fuzz::require(reading == PocketSensorReading10(row), "only tau differs from the row at the default time");
    fuzz::require(reading == PocketCellKernel::evaluateScenario(key, tau), "evaluation is deterministic");

    const std::string seal = reading.sealFnv1a64Hex();
    fuzz::require(seal.size() == 18 && seal.starts_with("0x") && seal.ends_with("8983184c") &&
                      seal.find_first_not_of("0123456789abcdef", 2) == std::string::npos,
                  "the seal is 0x, eight hex digits and the fixed tail");
    const std::string s4 = reading.s4TupleString();
    fuzz::require(s4.ends_with(", " + std::to_string(tau) + "]"), "the S4 tuple ends with tau in decimal");
    fuzz::require(!reading.c4TupleString().empty(), "the C4 tuple is written");
    fuzz::require(reading.isAcousticHazardLocked() == PocketCellKernel::evaluateScenario(key).isAcousticHazardLocked(),
                  "the hazard lock does not depend on tau");
    return 0;
}
