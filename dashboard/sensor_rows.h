// SPDX-License-Identifier: Apache-2.0
#pragma once
// The ten sensor-row texts of the sensor card, composed from one reading.
// Pure: no views. Each text is complete, e.g. for a pressure of 94200000 and a
// trend of -180:
//   • 1. MEMS Barometer [CMAltimeter]: 94200000 mPa (ΔP/Δt = -180 mPa/s)

#include "kernel/pocket_sensor_reading.h"

#include <array>
#include <string>

std::array<std::string, 10> sensorRowTexts(const PocketSensorReading10& reading);
