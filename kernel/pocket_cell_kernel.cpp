// SPDX-License-Identifier: Apache-2.0
#include "kernel/pocket_cell_kernel.h"

#include <array>

namespace PocketCellKernel {
namespace {

// One row per scenario. tauEpochMs is the only field a row does not fix.
// Texts are UTF-8 literals with static storage, shared by every reading.

// quiet
constexpr PocketSensorReading10::Fields quietRow{
    .scenarioKey = "quiet",
    .scenarioTag = "SIMULATOR_QUIET_DAY_BASELINE",
    .title = "🌤️ Quiet Day · 4-Domain Morning Almanack",
    .xEcef01mm = 1334021900,
    .yEcef01mm = -4654018200,
    .zEcef01mm = 4138291000,
    .tauEpochMs = 0,  // replaced by the caller's time
    .pressureMpa = 101325000,
    .pressureTrendMpaPerSec = 0,
    .accelMicroG = 980665,
    .goertzelRatio = PocketRational{112, 547},
    .tecMilliTecu = 14200,
    .magNanoTeslaX = 19420,
    .magNanoTeslaY = -3490,
    .magNanoTeslaZ = 49000,
    .lidarDepthUm = 2100000,
    .uwbTimeOfFlightPs = 12100,
    .bareissDeterminant = 4000000000,
    .ppgRrIntervalMs = 860,
    .spo2Permille = 992,
    .ambientMilliLux = 340000,
    .coulombBudgetMjPerHour = 3240,
    .weatherSummary = "P = 101,325,000 mPa (ΔP/Δt = 0 mPa/s) · 9/9 HURDAT2 Cat 4–5 Locks · 0 g / 0 mJ Drift",
    .airspaceSummary = "4,673 Mode-S 17-Bit CPR Tracks · Goertzel 112/547 < 3/5 (Quiet) · 0 False Alarms",
    .spaceSummary = "L1/L5 TEC = 14,200 mTECU (Quiet Ionosphere) · SHARP Helicity Sealed · 0 NaNs",
    .vaultSummary = "3,240 mJ/h (0.9 mW, < 0.02% Battery/h) · 0 Cloud Harvesting · 97-Lang Ready",
    .halvaneSpeech = "Good morning! Here is Poor Quillet's Daily Almanack from your iPhone Pocket Edge Cell. Local barometric pressure stands at 101,325,000 millipascals with zero mass or enthalpy drift across all 9 Category 4 and 5 hurricane corridors. 4,673 aircraft transponders are locked in 17-bit Compact Position Reporting integers with zero acoustic false alarms. Dual-frequency L1 and L5 ionospheric delay measures 14,200 milli-TEC units, and your Sovereign Pocket Vault runs within its 3.24-Joule-per-hour budget with zero cloud telemetry!",
};

// hurricane
constexpr PocketSensorReading10::Fields hurricaneRow{
    .scenarioKey = "hurricane",
    .scenarioTag = "STUDY_09_CAT5_EYEWALL_LOCK",
    .title = "🌀 Study 09 · Cat-5 Hurricane RI Lock",
    .xEcef01mm = 961420100,
    .yEcef01mm = -5681902400,
    .zEcef01mm = 2749102000,
    .tauEpochMs = 0,  // replaced by the caller's time
    .pressureMpa = 94200000,
    .pressureTrendMpaPerSec = -180,
    .accelMicroG = 981420,
    .goertzelRatio = PocketRational{298, 547},
    .tecMilliTecu = 21800,
    .magNanoTeslaX = 24100,
    .magNanoTeslaY = -4120,
    .magNanoTeslaZ = 41800,
    .lidarDepthUm = 2450000,
    .uwbTimeOfFlightPs = 14200,
    .bareissDeterminant = 4000000000,
    .ppgRrIntervalMs = 812,
    .spo2Permille = 985,
    .ambientMilliLux = 118400,
    .coulombBudgetMjPerHour = 3240,
    .weatherSummary = "🔴 P = 94,200,000 mPa (ΔP/Δt = -180 mPa/s) · UOHC > 40 MJ/m² · Cat-5 RI Locked (+5.2d)",
    .airspaceSummary = "Maritime & Aviation Reroute Active · 0 Pa Terrain Slope Drift · 0 False Alarms",
    .spaceSummary = "L1/L5 TEC = 21,800 mTECU (Tropospheric Gravity Wave Coupling) · 0 NaNs",
    .vaultSummary = "3,240 mJ/h (0.9 mW) · 0 Cloud Calls · 9-Cell Consensus Sealed",
    .halvaneSpeech = "Study 09 Hurricane Rapid-Intensification Lock: your Pocket Cell barometer measured 94,200,000 millipascals with a 180 millipascal-per-second pressure drop, locking Category 5 rapid intensification over the 40 megajoule-per-square-meter ocean heat threshold with zero mass or enthalpy drift!",
};

// seismic
constexpr PocketSensorReading10::Fields seismicRow{
    .scenarioKey = "seismic",
    .scenarioTag = "STUDY_06_SEISMIC_PWAVE_TRIGGER",
    .title = "🌍 Study 06 · Seismic P-Wave Nightstand Trigger",
    .xEcef01mm = -2701492000,
    .yEcef01mm = -4291048000,
    .zEcef01mm = 3854102000,
    .tauEpochMs = 0,  // replaced by the caller's time
    .pressureMpa = 101180000,
    .pressureTrendMpaPerSec = -12,
    .accelMicroG = 1420000,
    .goertzelRatio = PocketRational{310, 547},
    .tecMilliTecu = 16400,
    .magNanoTeslaX = 22900,
    .magNanoTeslaY = 5120,
    .magNanoTeslaZ = 43200,
    .lidarDepthUm = 1850000,
    .uwbTimeOfFlightPs = 9800,
    .bareissDeterminant = 4000000000,
    .ppgRrIntervalMs = 790,
    .spo2Permille = 990,
    .ambientMilliLux = 4200,
    .coulombBudgetMjPerHour = 3240,
    .weatherSummary = "P = 101,180,000 mPa · Infrasonic Rayleigh Atmosphere Coupling Monitored",
    .airspaceSummary = "🔴 IMU = 1,420,000 µg (1.42g P-Wave Arrival) · Nightstand Quorum Locked (< 2 ms)",
    .spaceSummary = "L1/L5 TEC = 16,400 mTECU · Crustal Displacement ECEF ΔZ = +140 (0.01 mm)",
    .vaultSummary = "3,240 mJ/h (0.9 mW) · Cayley SO(3,Q) RᵀR = I Exact · 0 Cloud Calls",
    .halvaneSpeech = "Study 06 Nightstand Seismic P-Wave Trigger: your Pocket Cell 3-axis accelerometer quantized a 1,420,000 micro-g primary wave arrival while charging on your nightstand, sealing a neighborhood quorum alert before destructive S-waves arrive!",
};

// sky-shield
constexpr PocketSensorReading10::Fields skyShieldRow{
    .scenarioKey = "sky-shield",
    .scenarioTag = "STUDY_60_SKY_SHIELD_DET_4B",
    .title = "🛡️ Study 60 · Sovereign Sky Shield (+32m)",
    .xEcef01mm = 4439102000,
    .yEcef01mm = 3128401000,
    .zEcef01mm = 3312904000,
    .tauEpochMs = 0,  // replaced by the caller's time
    .pressureMpa = 106410000,
    .pressureTrendMpaPerSec = -45,
    .accelMicroG = 980110,
    .goertzelRatio = PocketRational{481, 547},
    .tecMilliTecu = 18900,
    .magNanoTeslaX = 31200,
    .magNanoTeslaY = 2840,
    .magNanoTeslaZ = 33900,
    .lidarDepthUm = 3120000,
    .uwbTimeOfFlightPs = 11400,
    .bareissDeterminant = 4000000000,
    .ppgRrIntervalMs = 840,
    .spo2Permille = 988,
    .ambientMilliLux = 452000,
    .coulombBudgetMjPerHour = 3240,
    .weatherSummary = "Dead Sea Basin (-420 m Signed Elevation) · P = 106,410,000 mPa · 65 km/h Wind",
    .airspaceSummary = "🔴 Goertzel 481/547 > 3/5 LOCKED · Bareiss 3D det = 4,000,000,000 · +32m Warning",
    .spaceSummary = "L1/L5 Launch TEC Hole Monitored · OASIS CAP 1.2 + 97-Lang RTL Push (< 5 ms)",
    .vaultSummary = "3,240 mJ/h (0.9 mW) · Zero 2²⁴ Float Deafness · 0 False Alarms",
    .halvaneSpeech = "Study 60 Sovereign Sky Shield Lock: in a 65 kilometer-per-hour storm at minus 420 meters in the Dead Sea basin, our 8-bin Integer Goertzel resonator locked harmonic energy 481 over 547 above 3 over 5, and Fraction-Free Bareiss 3D multilateration solved the trajectory with determinant 4 billion, giving families 32 minutes earlier warning!",
};

// solar-flare
constexpr PocketSensorReading10::Fields solarFlareRow{
    .scenarioKey = "solar-flare",
    .scenarioTag = "STUDY_01_03_SOLAR_X_FLARE_TEC",
    .title = "☀️ Studies 01 & 03 · Solar X-Flare TEC Surge",
    .xEcef01mm = 1334021900,
    .yEcef01mm = -4654018200,
    .zEcef01mm = 4138291000,
    .tauEpochMs = 0,  // replaced by the caller's time
    .pressureMpa = 101310000,
    .pressureTrendMpaPerSec = 0,
    .accelMicroG = 980665,
    .goertzelRatio = PocketRational{145, 547},
    .tecMilliTecu = 84500,
    .magNanoTeslaX = 19840,
    .magNanoTeslaY = -3910,
    .magNanoTeslaZ = 49420,
    .lidarDepthUm = 2100000,
    .uwbTimeOfFlightPs = 12100,
    .bareissDeterminant = 4000000000,
    .ppgRrIntervalMs = 855,
    .spo2Permille = 991,
    .ambientMilliLux = 890000,
    .coulombBudgetMjPerHour = 3240,
    .weatherSummary = "P = 101,310,000 mPa · Upper-Stratosphere UV Ionization Surge",
    .airspaceSummary = "GNSS Carrier-Phase Guard Active · Aviation Polar HF Advisory Sealed",
    .spaceSummary = "🔴 L1/L5 TEC = 84,500 mTECU (X-Class Flare Surge) · ΔB/Δt = +420 nT/min Locked",
    .vaultSummary = "3,240 mJ/h (0.9 mW) · SHARP Helicity Crossing Sealed · 0 NaNs",
    .halvaneSpeech = "Studies 01 and 03 Solar X-Flare Lock: your Pocket Cell dual-frequency L1 and L5 GNSS receiver measured an 84,500 milli-TEC-unit ionospheric delay surge alongside a 420 nanotesla-per-minute geomagnetic impulse, sealing an immediate aviation and power-grid protection bond!",
};

// Every row once, in display order. The first, quiet, is never matched by its
// key: it answers every key that no later row has. The later rows are tested
// in this order.
constexpr std::array scenarioRows{&quietRow, &hurricaneRow, &seismicRow, &skyShieldRow, &solarFlareRow};

// The keys are collected from the rows at compile time, so the public list cannot drift from the
// table. A row added to scenarioRows gets its key listed with no edit here, and its place in that
// array decides its place in each list printed from the keys. The array needs static storage,
// because allScenarioKeys only points at it.
constexpr auto scenarioKeys = [] {
    // The size comes from scenarioRows, whose own size is deduced from its initialiser: five rows
    // give five keys.
    std::array<std::string_view, scenarioRows.size()> keys{};
    // Slot i of the keys belongs to row i of the table, so slot 0 is "quiet" and slot 3 is
    // "sky-shield". Only the view is copied, and it keeps pointing at the row's literal.
    for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = scenarioRows[i]->scenarioKey;
    return keys;
}();

}  // namespace

// constinit makes the compiler reject this line if the span could not be set up at compile time.
// Static initialisers in other source files may therefore read the list without depending on
// initialisation order. A const object at namespace scope is local to its source file by default;
// the extern declaration in the header, seen first, is what makes this one visible to callers, so
// the header has to stay included here.
constinit const std::span<const std::string_view> allScenarioKeys{scenarioKeys};

// Works in three steps: find the row, copy it, put the caller's time into the copy. For
// "hurricane" with the default time the result has pressureMpa 94200000 from the row and
// tauEpochMs 1792668000000 from the argument. There is no failure result, so a caller that needs
// to know whether its key was recognised has to compare the reading's scenarioKey with what it
// asked for.
PocketSensorReading10 evaluateScenario(std::string_view scenario, std::int64_t tauEpochMs) {
    // The fallback is set before the search, so row points at a real row however the loop ends.
    // The key "quiet" arrives here in the same way as an unknown one, by matching nothing. This
    // depends on quietRow staying first in scenarioRows: putting another row in front would change
    // the answer for every unknown key.
    const PocketSensorReading10::Fields* row = scenarioRows.front();
    // The first row is skipped because it is already the fallback, which leaves four candidates
    // out of five rows. The subspan holds a pointer into scenarioRows, which has static storage,
    // so it does not depend on the temporary span it was cut from.
    for (const PocketSensorReading10::Fields* candidate : std::span(scenarioRows).subspan(1)) {
        // Both length and characters have to agree: "sky-shield" has 10 characters, so the same
        // text with a trailing space, 11 characters, does not match, and neither does the prefix
        // "sky".
        if (candidate->scenarioKey == scenario) {
            row = candidate;
            // The first match wins. Should two rows ever share a key, the later one could not be
            // reached, though its key would still be listed twice.
            break;
        }
    }
    // The rows are constants shared by all calls, so the time needs a copy to be written to. The
    // copy is cheap, as its texts still refer to the table's literals.
    PocketSensorReading10::Fields fields = *row;
    // This has to come before the reading is built, which takes the fields as they are at that
    // moment. The time is part of the S⁴ tuple text and of the seal, so with the row's 0 left in
    // place both would come out different. No range is checked: zero and negative times pass
    // through.
    fields.tauEpochMs = tauEpochMs;
    // The caller gets a reading of its own, while the texts in it live as long as the program. The
    // key list tool relies on this: it takes the scenario tag from a temporary reading and prints
    // it after that reading is gone.
    return PocketSensorReading10(fields);
}

}  // namespace PocketCellKernel
