// SPDX-License-Identifier: Apache-2.0
#pragma once
// The native tuple as a page's JSON.stringify writes the object it received:
// the ten members in bridge order, the source quoted, every integer bare.

#include "kernel/pocket_sensor_reading.h"

#include <string>

inline std::string nativeTupleJson(const PocketSensorReading10& r) {
    const auto member = [](const char* name, std::int64_t value) {
        return ",\"" + std::string(name) + "\":" + std::to_string(value);
    };
    return "{\"source\":\"IOS_SIMULATOR_SWIFT64_" + std::string(r.scenarioTag()) + "\"" +
           member("xEcef", r.xEcef01mm()) + member("yEcef", r.yEcef01mm()) + member("zEcef", r.zEcef01mm()) +
           member("tauMs", r.tauEpochMs()) + member("pMpa", r.pressureMpa()) + member("accelUg", r.accelMicroG()) +
           member("goertzelNum", r.goertzelRatio().num()) + member("goertzelDen", r.goertzelRatio().den()) +
           member("tecMtecu", r.tecMilliTecu()) + "}";
}
