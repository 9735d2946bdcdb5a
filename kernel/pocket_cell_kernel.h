// SPDX-License-Identifier: Apache-2.0
#pragma once
// PocketCellKernel: turns a scenario key into a complete reading from a
// compiled-in table. Pure and total: no clock, no sensor, no file, no state,
// and no heap allocation (the reading's texts are the table's literals).

#include <cstdint>
#include <span>
#include <string_view>

#include "kernel/pocket_rational.h"
#include "kernel/pocket_sensor_reading.h"

namespace PocketCellKernel {

// 2026-10-22 11:20:00 UTC in milliseconds since the Unix epoch.
inline constexpr std::int64_t defaultTauEpochMs = 1792668000000;

// Every scenario's key, in display order (not the order keys are matched in),
// taken from the table's rows: the first is "quiet". Everything else that lists
// the scenarios (the receipt, the usage text, the manual page) reads this.
extern const std::span<const std::string_view> allScenarioKeys;

// The key is matched as a whole, case-sensitive text; anything unrecognised
// (empty, different case, a stray space, an embedded NUL) gives the quiet row,
// whose scenarioKey is always "quiet". tauEpochMs is copied in unchanged.
PocketSensorReading10 evaluateScenario(std::string_view scenario,
                                       std::int64_t tauEpochMs = defaultTauEpochMs);

}  // namespace PocketCellKernel
