// SPDX-License-Identifier: Apache-2.0
#include "web/native_tuple_script.h"

// Builds the bridge call by appending a reading's tag and its integer values, in a fixed order, to
// literal script text.
std::string nativeTupleScript(const PocketSensorReading10& r) {
    using std::to_string;
    std::string script =
        "if (window.__zorivePocketBridge && window.__zorivePocketBridge.ingestNativeTuple) {\n"
        "  window.__zorivePocketBridge.ingestNativeTuple({\n"
        "    source: \"IOS_SIMULATOR_SWIFT64_";
    script.append(r.scenarioTag());
    // Each literal finishes the previous line before opening the next, so a new field belongs
    // between two of them; the last has no comma. to_string writes plain decimals, with a minus
    // sign when negative.
    script += "\",\n    xEcef: " + to_string(r.xEcef01mm()) +
              ",\n    yEcef: " + to_string(r.yEcef01mm()) +
              ",\n    zEcef: " + to_string(r.zEcef01mm()) +
              ",\n    tauMs: " + to_string(r.tauEpochMs()) +
              ",\n    pMpa: " + to_string(r.pressureMpa()) +
              ",\n    accelUg: " + to_string(r.accelMicroG()) +
              ",\n    goertzelNum: " + to_string(r.goertzelRatio().num()) +
              ",\n    goertzelDen: " + to_string(r.goertzelRatio().den()) +
              ",\n    tecMtecu: " + to_string(r.tecMilliTecu()) +
              "\n  });\n}";
    return script;
}
