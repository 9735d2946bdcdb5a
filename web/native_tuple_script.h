// SPDX-License-Identifier: Apache-2.0
#pragma once
// The script that hands a reading's ten-member native tuple to the page's
// bridge object, if the page defines one. Pure text; for the quiet baseline:
//
//   if (window.__zorivePocketBridge && window.__zorivePocketBridge.ingestNativeTuple) {
//     window.__zorivePocketBridge.ingestNativeTuple({
//       source: "IOS_SIMULATOR_SWIFT64_SIMULATOR_QUIET_DAY_BASELINE",
//       xEcef: 1334021900,
//       ...
//       tecMtecu: 14200
//     });
//   }
//
// Line feeds only, no trailing line feed. The tag goes in unescaped: every
// scenario tag is upper-case letters, digits and underscores.

#include "kernel/pocket_sensor_reading.h"

#include <string>

std::string nativeTupleScript(const PocketSensorReading10& reading);
