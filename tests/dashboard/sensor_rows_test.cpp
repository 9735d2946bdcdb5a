// SPDX-License-Identifier: Apache-2.0
#include "dashboard/sensor_rows.h"
#include "kernel/pocket_cell_kernel.h"

#include <gtest/gtest.h>

namespace {

// Values from the hurricane column of the scenario table; literals from the sensor-row table.
TEST(SensorRows, HurricaneRowsAreExact) {
    // Numbers appear here as plain digits, without the thousands commas that the kernel's
    // summaries use. The QUIET wording in row 3 agrees with its ratio: 298 × 5 = 1490 is less than
    // 3 × 547 = 1641.
    const std::array<std::string, 10> expected{
        "• 1. MEMS Barometer [CMAltimeter]: 94200000 mPa (ΔP/Δt = -180 mPa/s)",
        "• 2. 3-Axis IMU [CMMotionManager]: 981420 µg · Cayley SO(3,ℚ) RᵀR=I",
        "• 3. 48 kHz Mic Array [AVAudioEngine]: Goertzel 298/547 (QUIET < 3/5)",
        "• 4. L1/L5 Dual GNSS [CLLocationManager]: ECEF 0.01mm · TEC = 21800 mTECU",
        "• 5. 3-Axis Magnetometer [CMMagnetometer]: (24100, -4120, 41800) nT",
        "• 6. LiDAR Depth Scanner [ARMeshAnchor]: Depth = 2450000 µm · Ehrhart L_P(t)",
        "• 7. U1/U2 Ultra-Wideband [NearbyInteraction]: ToF = 14200 ps · Bareiss det=4000000000",
        "• 8. Optical PPG Biometrics [HealthKit Local]: R-R = 812 ms · SpO₂ = 985‰ (0 Cloud)",
        "• 9. Ambient Photodiode [SensorKit Light]: Illuminance = 118400 mlux",
        "• 10. Battery Coulomb [IOKit Power]: Budget = 3240 mJ/h (0.9 mW, <0.02%/h)",
    };
    const std::array<std::string, 10> rows = sensorRowTexts(PocketCellKernel::evaluateScenario("hurricane"));
    // Both arrays hold ten elements by type, so the shared index cannot run past either. The label
    // adds one to match the number printed in the row.
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], expected[i]) << "row " << i + 1;
}

// One scenario is taken from each side of the 3/5 limit so that both wordings are seen: 112 × 5 =
// 560 is under 3 × 547 = 1641, while 481 × 5 = 2405 is over it.
TEST(SensorRows, LockTextFollowsTheHazardLock) {
    const struct {
        const char* scenario;
        const char* row3;
    } cases[] = {
        {"quiet", "• 3. 48 kHz Mic Array [AVAudioEngine]: Goertzel 112/547 (QUIET < 3/5)"},
        {"sky-shield", "• 3. 48 kHz Mic Array [AVAudioEngine]: Goertzel 481/547 (LOCK > 3/5)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sensorRowTexts(PocketCellKernel::evaluateScenario(c.scenario))[2], c.row3) << c.scenario;
}

}  // namespace
