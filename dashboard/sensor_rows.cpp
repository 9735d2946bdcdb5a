// SPDX-License-Identifier: Apache-2.0
#include "dashboard/sensor_rows.h"

namespace {

// Turns one reading into the ten lines of the sensor card: sensorRowTexts formats each value with
// its unit, and this helper puts the shared frame of bullet, brackets and colon around it. The
// leading number of a row is part of its name text and is not counted, so moving a row means
// renumbering by hand.
std::string row(std::string_view name, std::string_view framework, const std::string& value) {
    std::string text = "• ";
    text.append(name).append(" [").append(framework).append("]: ").append(value);
    return text;
}

}  // namespace

// The array order is the order on the card, as applyScenario adds one label per entry. Integers
// are printed without digit grouping, unlike the kernel's summaries: 101325000 here, 101,325,000
// there.
std::array<std::string, 10> sensorRowTexts(const PocketSensorReading10& r) {
    using std::to_string;
    // For 481/547 the test is 481*5 = 2405 against 3*547 = 1641, which gives LOCK; for 310/547 it
    // is 1550 against 1641, which gives QUIET.
    const std::string lock = r.isAcousticHazardLocked() ? "LOCK > 3/5" : "QUIET < 3/5";
    // An eleventh row would not compile, but a dropped one would: std::array fills the missing
    // entry with an empty string, which shows as a blank row. Words such as "0.9 mW" are fixed
    // text and do not follow the reading.
    return {
        row("1. MEMS Barometer", "CMAltimeter",
            to_string(r.pressureMpa()) + " mPa (ΔP/Δt = " + to_string(r.pressureTrendMpaPerSec()) + " mPa/s)"),
        row("2. 3-Axis IMU", "CMMotionManager", to_string(r.accelMicroG()) + " µg · Cayley SO(3,ℚ) RᵀR=I"),
        row("3. 48 kHz Mic Array", "AVAudioEngine",
            "Goertzel " + r.goertzelRatio().wireString() + " (" + lock + ")"),
        row("4. L1/L5 Dual GNSS", "CLLocationManager",
            "ECEF 0.01mm · TEC = " + to_string(r.tecMilliTecu()) + " mTECU"),
        row("5. 3-Axis Magnetometer", "CMMagnetometer",
            "(" + to_string(r.magNanoTeslaX()) + ", " + to_string(r.magNanoTeslaY()) + ", " +
                to_string(r.magNanoTeslaZ()) + ") nT"),
        row("6. LiDAR Depth Scanner", "ARMeshAnchor",
            "Depth = " + to_string(r.lidarDepthUm()) + " µm · Ehrhart L_P(t)"),
        row("7. U1/U2 Ultra-Wideband", "NearbyInteraction",
            "ToF = " + to_string(r.uwbTimeOfFlightPs()) + " ps · Bareiss det=" + to_string(r.bareissDeterminant())),
        row("8. Optical PPG Biometrics", "HealthKit Local",
            "R-R = " + to_string(r.ppgRrIntervalMs()) + " ms · SpO₂ = " + to_string(r.spo2Permille()) +
                "‰ (0 Cloud)"),
        row("9. Ambient Photodiode", "SensorKit Light", "Illuminance = " + to_string(r.ambientMilliLux()) + " mlux"),
        row("10. Battery Coulomb", "IOKit Power",
            "Budget = " + to_string(r.coulombBudgetMjPerHour()) + " mJ/h (0.9 mW, <0.02%/h)"),
    };
}
