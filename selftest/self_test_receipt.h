// SPDX-License-Identifier: Apache-2.0
#pragma once
// The self-test receipt: a ten-member JSON object that a harness can read to
// confirm a start, its tab and scenario, and the kernel's seals; and the one
// console line that carries the same facts. Pure: no file, no output.

#include "kernel/pocket_sensor_reading.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

inline constexpr std::string_view selfTestReceiptFileName = "halvane_pocket_cell_selftest.json";

// "activeScenario", "activeSealFnv1a64", "activeTab", "app", "coulombBudgetMjPerHour",
// "floatCountInSubstrate", "ok", "platform", "scenarioSeals" (every scenario key to
// its seal at the default time) and "sensorCount". The tab and scenario are taken
// as stored, even when the kernel does not know them.
nlohmann::json selfTestReceipt(std::string_view app, std::string_view activeTab, std::string_view activeScenario,
                               const PocketSensorReading10& currentReading);

// "HALVANE_POCKET_CELL_IOS_SELFTEST_OK seal=<seal> tab=<tab> scenario=<scenario>", no newline.
// Control characters (U+0000-U+001F, U+007F) in the tab and scenario show as U+FFFD,
// so the line stays one line; the receipt keeps the values as they are.
std::string selfTestConsoleLine(std::string_view activeTab, std::string_view activeScenario,
                                const PocketSensorReading10& currentReading);
