// SPDX-License-Identifier: Apache-2.0
#include "kernel/pocket_sensor_reading.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "kernel/pocket_cell_kernel.h"

namespace {

using Fields = PocketSensorReading10::Fields;

// The app replaces its current reading by assignment.
static_assert(std::is_copy_assignable_v<PocketSensorReading10>);
// Checked at compile time, so a member that can't be copied breaks the build here.
static_assert(std::is_copy_constructible_v<PocketSensorReading10>);

// Each row pins the scenario's stored numbers and the seal calculation together, so a change to
// either one shows up as a different seal.
TEST(PocketSensorReading10, SealsMatchReferenceValues) {
    const struct {
        const char* key;
        std::int64_t tau;
        const char* seal;
    } cases[] = {
        // quiet at the default time: the fold worked step by step by hand
        // (word and running state per field, step table in the design notes).
        {"quiet", PocketCellKernel::defaultTauEpochMs, "0x95e720768983184c"},
        // The other four scenarios and the quiet row at tau 0 and 1: published
        // reference seals, cross-checked with an independent fold script.
        {"hurricane", PocketCellKernel::defaultTauEpochMs, "0x7d13c5d78983184c"},
        {"seismic", PocketCellKernel::defaultTauEpochMs, "0x11fb5e438983184c"},
        {"sky-shield", PocketCellKernel::defaultTauEpochMs, "0x69e229be8983184c"},
        {"solar-flare", PocketCellKernel::defaultTauEpochMs, "0x27833cf38983184c"},
        {"quiet", 0, "0x32d953768983184c"},
        {"quiet", 1, "0x840cc1e98983184c"},
        // Independent fold script: tau -1 enters as the word ffffffff, and
        // tau 289 gives a state with leading zero digits that must be kept.
        {"quiet", -1, "0xfdd03e778983184c"},
        {"quiet", 289, "0x00ed8c898983184c"},
    };
    for (const auto& c : cases) {
        const std::string seal = PocketCellKernel::evaluateScenario(c.key, c.tau).sealFnv1a64Hex();
        EXPECT_EQ(seal, c.seal) << c.key << " at tau " << c.tau;
        // Eighteen characters are "0x" plus sixteen digits. For tau 289 a seal printed without
        // padding would lose its two leading zeros and come out as sixteen characters.
        EXPECT_EQ(seal.size(), 18u) << c.key << " at tau " << c.tau;
    }
}

TEST(PocketSensorReading10, SealUsesOnlyTheLow32BitsOfEachWord) {
    // Adding 2^32 to any sealed field leaves its low word, and so the seal, unchanged.
    const auto base = PocketCellKernel::evaluateScenario("quiet", 5);
    // The 1 is widened before the shift because shifting a 32-bit int by 32 is undefined. Tau
    // becomes 4294967301, whose low 32 bits are again 5.
    const auto shifted = PocketCellKernel::evaluateScenario("quiet", 5 + (std::int64_t{1} << 32));
    EXPECT_EQ(base.sealFnv1a64Hex(), shifted.sealFnv1a64Hex());
}

// One mutation per stored field, marking whether the field enters the seal.
// Shows both that operator== looks at every field and that the seal looks at
// exactly the eight sealed fields.
struct FieldMutation {
    const char* field;
    bool sealed;
    // Changes the Fields it is given in place, so the caller hands it a copy.
    std::function<void(Fields&)> mutate;
};

// Gives its tests the quiet scenario as plain fields. A test copies them, changes what it needs
// and builds a reading from the result.
class ReadingFieldTest : public ::testing::Test {
protected:
    const Fields quiet = PocketCellKernel::evaluateScenario("quiet").fields();

    // The list is built on the first call and shared afterwards. Every mutation has to give a
    // value that differs from the quiet one, or the equality check would fail for a field that is
    // in fact compared.
    static const std::vector<FieldMutation>& mutations() {
        static const std::vector<FieldMutation> all = {
            {"scenarioKey", false, [](Fields& f) { f.scenarioKey = "hurricane"; }},
            {"scenarioTag", false, [](Fields& f) { f.scenarioTag = "OTHER"; }},
            {"title", false, [](Fields& f) { f.title = "Other"; }},
            {"xEcef01mm", true, [](Fields& f) { f.xEcef01mm += 1; }},
            {"yEcef01mm", true, [](Fields& f) { f.yEcef01mm += 1; }},
            {"zEcef01mm", true, [](Fields& f) { f.zEcef01mm += 1; }},
            {"tauEpochMs", true, [](Fields& f) { f.tauEpochMs += 1; }},
            {"pressureMpa", true, [](Fields& f) { f.pressureMpa += 1; }},
            {"pressureTrendMpaPerSec", false, [](Fields& f) { f.pressureTrendMpaPerSec += 1; }},
            {"accelMicroG", true, [](Fields& f) { f.accelMicroG += 1; }},
            {"goertzelRatio.num", true,
             [](Fields& f) { f.goertzelRatio = PocketRational(f.goertzelRatio.num() + 1, 547); }},
            {"goertzelRatio.den", false,
             [](Fields& f) { f.goertzelRatio = PocketRational(f.goertzelRatio.num(), 548); }},
            {"tecMilliTecu", true, [](Fields& f) { f.tecMilliTecu += 1; }},
            {"magNanoTeslaX", false, [](Fields& f) { f.magNanoTeslaX += 1; }},
            {"magNanoTeslaY", false, [](Fields& f) { f.magNanoTeslaY += 1; }},
            {"magNanoTeslaZ", false, [](Fields& f) { f.magNanoTeslaZ += 1; }},
            {"lidarDepthUm", false, [](Fields& f) { f.lidarDepthUm += 1; }},
            {"uwbTimeOfFlightPs", false, [](Fields& f) { f.uwbTimeOfFlightPs += 1; }},
            {"bareissDeterminant", false, [](Fields& f) { f.bareissDeterminant += 1; }},
            {"ppgRrIntervalMs", false, [](Fields& f) { f.ppgRrIntervalMs += 1; }},
            {"spo2Permille", false, [](Fields& f) { f.spo2Permille += 1; }},
            {"ambientMilliLux", false, [](Fields& f) { f.ambientMilliLux += 1; }},
            {"coulombBudgetMjPerHour", false, [](Fields& f) { f.coulombBudgetMjPerHour += 1; }},
            {"weatherSummary", false, [](Fields& f) { f.weatherSummary = "other"; }},
            {"airspaceSummary", false, [](Fields& f) { f.airspaceSummary = "other"; }},
            {"spaceSummary", false, [](Fields& f) { f.spaceSummary = "other"; }},
            {"vaultSummary", false, [](Fields& f) { f.vaultSummary = "other"; }},
            {"halvaneSpeech", false, [](Fields& f) { f.halvaneSpeech = "other"; }},
        };
        return all;
    }
};

// Works one field at a time: the base and the changed reading differ in a single value, so a wrong
// result names the field that caused it.
TEST_F(ReadingFieldTest, EqualityAndSealReactToTheRightFields) {
    const PocketSensorReading10 base(quiet);
    // Guards against a lost row. A field added to Fields needs its own mutation and a higher count
    // here, since nothing else in this test would notice that it is missing.
    ASSERT_EQ(mutations().size(), 28u);  // 27 fields, the ratio counted as num and den
    for (const auto& m : mutations()) {
        // A fresh copy on each pass keeps the changes from piling up. With a shared one, an
        // unsealed field tested after a sealed one would seem to alter the seal.
        Fields changed = quiet;
        m.mutate(changed);
        const PocketSensorReading10 other(changed);
        EXPECT_FALSE(base == other) << m.field << " ignored by operator==";
        // Compares two yes/no answers, so it works in both directions: a sealed field must change
        // the seal and an unsealed one must leave it alone.
        EXPECT_EQ(base.sealFnv1a64Hex() != other.sealFnv1a64Hex(), m.sealed)
            << m.field << (m.sealed ? " should change the seal" : " should not enter the seal");
    }
    // Without this an operator== that returned false for everything would pass the loop above.
    EXPECT_TRUE(base == PocketSensorReading10(quiet));
}

TEST_F(ReadingFieldTest, ConstructionIsMemberwiseAndAssignmentReplacesTheWhole) {
    // The integers run from 1 to 20 in field order, with the ratio taking 8 and 9, so no two
    // accessors can be swapped unnoticed. Designated initializers must follow the declaration
    // order of the struct, so reordering Fields means reordering this list.
    const PocketSensorReading10 reading({
        .scenarioKey = "k", .scenarioTag = "TAG", .title = "T",
        .xEcef01mm = 1, .yEcef01mm = 2, .zEcef01mm = 3, .tauEpochMs = 4, .pressureMpa = 5,
        .pressureTrendMpaPerSec = 6, .accelMicroG = 7, .goertzelRatio = PocketRational(8, 9),
        .tecMilliTecu = 10, .magNanoTeslaX = 11, .magNanoTeslaY = 12, .magNanoTeslaZ = 13,
        .lidarDepthUm = 14, .uwbTimeOfFlightPs = 15, .bareissDeterminant = 16,
        .ppgRrIntervalMs = 17, .spo2Permille = 18, .ambientMilliLux = 19,
        .coulombBudgetMjPerHour = 20, .weatherSummary = "w", .airspaceSummary = "a",
        .spaceSummary = "s", .vaultSummary = "v", .halvaneSpeech = "h"});
    // Listed in the same order as the initializer above, which is what ties each position to its
    // value.
    const std::int64_t got[] = {
        reading.xEcef01mm(), reading.yEcef01mm(), reading.zEcef01mm(), reading.tauEpochMs(),
        reading.pressureMpa(), reading.pressureTrendMpaPerSec(), reading.accelMicroG(),
        reading.goertzelRatio().num(), reading.goertzelRatio().den(), reading.tecMilliTecu(),
        reading.magNanoTeslaX(), reading.magNanoTeslaY(), reading.magNanoTeslaZ(),
        reading.lidarDepthUm(), reading.uwbTimeOfFlightPs(), reading.bareissDeterminant(),
        reading.ppgRrIntervalMs(), reading.spo2Permille(), reading.ambientMilliLux(),
        reading.coulombBudgetMjPerHour()};
    // Position i holds i + 1: lidarDepthUm() is at index 13 and must give 14. The index in a
    // failure message therefore leads straight to the accessor.
    for (std::int64_t i = 0; i < 20; ++i) EXPECT_EQ(got[i], i + 1) << "integer accessor #" << i;
    // The eight texts all differ, so an accessor that returns its neighbour's text fails.
    const std::string_view texts[] = {
        reading.scenarioKey(),     reading.scenarioTag(),  reading.title(),
        reading.weatherSummary(),  reading.airspaceSummary(), reading.spaceSummary(),
        reading.vaultSummary(),    reading.halvaneSpeech()};
    const char* expectedTexts[] = {"k", "TAG", "T", "w", "a", "s", "v", "h"};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(texts[i], expectedTexts[i]) << "text accessor #" << i;

    // Starts from a different reading, so any compared member that assignment left behind would
    // break the equality below.
    PocketSensorReading10 current(quiet);
    current = reading;
    EXPECT_TRUE(current == reading);
}

// Fixes the exact text of both tuples: labels, order, separators and signs. Tau -1 appears as -1
// here, although it enters the seal as ffffffff.
TEST(PocketSensorReading10, TupleTexts) {
    // "S⁴"/"C⁴": the superscript four is U+2074, bytes E2 81 B4.
    const struct {
        const char* key;
        std::int64_t tau;
        // A hex escape takes in every hex digit that follows it. The space after \xB4 ends the
        // escape, so text starting with a digit or a letter from A to F couldn't follow directly.
        const char* s4;
        const char* c4;
    } cases[] = {
        {"quiet", PocketCellKernel::defaultTauEpochMs,
         "S\xE2\x81\xB4 [X_01mm, Y_01mm, Z_01mm, Tau_ms] = "
         "[1334021900, -4654018200, 4138291000, 1792668000000]",
         "C\xE2\x81\xB4 [P_mPa=101325000, IMU_ug=980665, Goertzel=112/547, TEC_mTECU=14200]"},
        {"sky-shield", PocketCellKernel::defaultTauEpochMs,
         "S\xE2\x81\xB4 [X_01mm, Y_01mm, Z_01mm, Tau_ms] = "
         "[4439102000, 3128401000, 3312904000, 1792668000000]",
         "C\xE2\x81\xB4 [P_mPa=106410000, IMU_ug=980110, Goertzel=481/547, TEC_mTECU=18900]"},
        {"seismic", -1,
         "S\xE2\x81\xB4 [X_01mm, Y_01mm, Z_01mm, Tau_ms] = "
         "[-2701492000, -4291048000, 3854102000, -1]",
         "C\xE2\x81\xB4 [P_mPa=101180000, IMU_ug=1420000, Goertzel=310/547, TEC_mTECU=16400]"},
        {"hurricane", 0,
         "S\xE2\x81\xB4 [X_01mm, Y_01mm, Z_01mm, Tau_ms] = "
         "[961420100, -5681902400, 2749102000, 0]",
         "C\xE2\x81\xB4 [P_mPa=94200000, IMU_ug=981420, Goertzel=298/547, TEC_mTECU=21800]"},
    };
    for (const auto& c : cases) {
        const auto reading = PocketCellKernel::evaluateScenario(c.key, c.tau);
        EXPECT_EQ(reading.s4TupleString(), c.s4) << c.key;
        EXPECT_EQ(reading.c4TupleString(), c.c4) << c.key;
    }
}

// The rows 329/547 and 328/547 are the closest numerators on either side of the threshold: 3 * 547
// = 1641 lies between 328 * 5 = 1640 and 329 * 5 = 1645. The equal pairs 3/5 and 6/10 show that
// reaching the threshold isn't enough.
TEST_F(ReadingFieldTest, HazardLockIsStrictlyAboveThreeFifths) {
    const struct {
        std::int64_t num, den;
        bool locked;
    } cases[] = {
        {329, 547, true},   // 1645 > 1641
        {328, 547, false},  // 1640 < 1641
        {481, 547, true},
        {3, 5, false},      // equal value is not locked
        {6, 10, false},
        {601, 1000, true},
        {-481, 547, false},
    };
    for (const auto& c : cases) {
        // Everything but the ratio stays quiet, so the ratio alone decides between the rows.
        Fields f = quiet;
        f.goertzelRatio = PocketRational(c.num, c.den);
        EXPECT_EQ(PocketSensorReading10(f).isAcousticHazardLocked(), c.locked)
            << c.num << "/" << c.den;
    }
}

TEST(PocketSensorReading10DeathTest, HazardLockStopsOnOverflow) {
    Fields f = PocketCellKernel::evaluateScenario("quiet").fields();
    // The pair itself is valid, since its denominator is at least 1. Only multiplying by the 5 of
    // the 3/5 threshold passes 2^63 - 1.
    f.goertzelRatio = PocketRational(std::int64_t{1} << 62, 547);  // num * 5 overflows
    const PocketSensorReading10 reading(f);
    // The reading already exists at this point, so the stop has to come from the hazard check. The
    // pattern needs to match just a part of the message.
    EXPECT_DEATH((void)reading.isAcousticHazardLocked(), "cross product overflows");
}

}  // namespace
