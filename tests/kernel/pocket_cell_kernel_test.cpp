// SPDX-License-Identifier: Apache-2.0
#include "kernel/pocket_cell_kernel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace {

using namespace std::string_view_literals;
using PocketCellKernel::evaluateScenario;

TEST(PocketCellKernel, ScenarioKeysInDisplayOrder) {
    const std::string_view expected[] = {"quiet", "hurricane", "seismic", "sky-shield",
                                         "solar-flare"};
    // This one is an ASSERT because the loop below indexes five elements; with a shorter list it
    // has to stop here.
    ASSERT_EQ(PocketCellKernel::allScenarioKeys.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(PocketCellKernel::allScenarioKeys[i], expected[i]);
    // An unknown key yields the quiet reading, so getting the same key back proves that the kernel
    // has a row for it. A key added to the list without a row would fail here.
    for (std::string_view key : PocketCellKernel::allScenarioKeys)
        EXPECT_EQ(evaluateScenario(key).scenarioKey(), key) << key << " is not recognised";
}

TEST(PocketCellKernel, UnrecognisedKeysFallBackToQuiet) {
    const auto quiet = evaluateScenario("quiet");
    // Near misses of real keys: changed case, a space at either end, a prefix, an added letter, an
    // underscore for the hyphen. Matching that trims, folds case or compares prefixes would let
    // one of them through.
    const std::string_view keys[] = {
        "Hurricane", "HURRICANE", "hurricane ", " hurricane", "", "hurr", "hurricanes",
        "hurricane\0"sv,  // embedded NUL: whole-text match, not C-string match
        "sky_shield", "Quiet", "unknown"};
    for (std::string_view key : keys) {
        const auto reading = evaluateScenario(key);
        EXPECT_EQ(reading.scenarioKey(), "quiet") << "key \"" << key << "\" (" << key.size() << " bytes)";
        // Equality covers the time as well, which works because both readings are evaluated at the
        // default tau.
        EXPECT_TRUE(reading == quiet) << "key \"" << key << "\"";
    }
}

TEST(PocketCellKernel, TimeIsCopiedUnchangedAndAffectsOnlyTauS4AndSeal) {
    const auto atDefault = evaluateScenario("sky-shield");
    EXPECT_EQ(atDefault.tauEpochMs(), 1792668000000);
    // The default time is written out as a number, so a change to the constant is noticed here.
    // Comparing with defaultTauEpochMs would follow the change silently.
    for (std::int64_t tau : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{1792668000000},
                             std::numeric_limits<std::int64_t>::min(),
                             std::numeric_limits<std::int64_t>::max()}) {
        const auto reading = evaluateScenario("sky-shield", tau);
        EXPECT_EQ(reading.tauEpochMs(), tau);
        // Putting the default time back into a copy of the fields must give the default reading
        // again. That shows in one comparison that no other field moved with tau, and it also
        // covers fields added later if equality includes them.
        auto withDefaultTime = reading.fields();
        withDefaultTime.tauEpochMs = PocketCellKernel::defaultTauEpochMs;
        EXPECT_TRUE(PocketSensorReading10(withDefaultTime) == atDefault) << "tau " << tau;
        EXPECT_EQ(reading.c4TupleString(), atDefault.c4TupleString()) << "tau " << tau;
        EXPECT_EQ(reading.isAcousticHazardLocked(), atDefault.isAcousticHazardLocked());
        // The leading comma and space and the closing bracket pin the whole number, sign included:
        // tau -1 must end in ", -1]". The two extreme values show that nothing is narrowed or
        // clamped on the way to the text.
        EXPECT_TRUE(reading.s4TupleString().ends_with(", " + std::to_string(tau) + "]"));
    }
    EXPECT_TRUE(evaluateScenario("seismic", 42) == evaluateScenario("seismic", 42));
}

TEST(PocketCellKernel, TextsAreSharedStaticLiterals) {
    // No copy per reading: every reading of a scenario points at the same bytes.
    for (std::string_view key : PocketCellKernel::allScenarioKeys) {
        // The two times differ, so the readings are distinct while their texts must still be the
        // same storage. Comparing data() checks addresses; comparing the views themselves would
        // also accept equal copies.
        const auto a = evaluateScenario(key, 1);
        const auto b = evaluateScenario(key, 2);
        EXPECT_EQ(a.halvaneSpeech().data(), b.halvaneSpeech().data()) << key;
        EXPECT_EQ(a.title().data(), b.title().data()) << key;
    }
}

// The integer fields that the seal does not cover, per scenario: the reference
// scenario table (sealed fields are covered by the seal test).
TEST(PocketCellKernel, UnsealedIntegerFieldsMatchTheScenarioTable) {
    const struct {
        const char* key;
        // The rows below are filled by position and these members share one type, so two swapped
        // values would still compile. Keep this order, the columns and the checks in step when
        // adding a field.
        std::int64_t trend, den, magX, magY, magZ, lidar, uwb, bareiss, ppg, spo2, lux, coulomb;
        bool locked;
    } rows[] = {
        {"quiet", 0, 547, 19420, -3490, 49000, 2100000, 12100, 4000000000, 860, 992, 340000, 3240, false},
        {"hurricane", -180, 547, 24100, -4120, 41800, 2450000, 14200, 4000000000, 812, 985, 118400, 3240, false},
        {"seismic", -12, 547, 22900, 5120, 43200, 1850000, 9800, 4000000000, 790, 990, 4200, 3240, false},
        {"sky-shield", -45, 547, 31200, 2840, 33900, 3120000, 11400, 4000000000, 840, 988, 452000, 3240, true},
        {"solar-flare", 0, 547, 19840, -3910, 49420, 2100000, 12100, 4000000000, 855, 991, 890000, 3240, false},
    };
    for (const auto& r : rows) {
        const auto g = evaluateScenario(r.key);
        EXPECT_EQ(g.pressureTrendMpaPerSec(), r.trend) << r.key;
        EXPECT_EQ(g.goertzelRatio().den(), r.den) << r.key;
        EXPECT_EQ(g.magNanoTeslaX(), r.magX) << r.key;
        EXPECT_EQ(g.magNanoTeslaY(), r.magY) << r.key;
        EXPECT_EQ(g.magNanoTeslaZ(), r.magZ) << r.key;
        EXPECT_EQ(g.lidarDepthUm(), r.lidar) << r.key;
        EXPECT_EQ(g.uwbTimeOfFlightPs(), r.uwb) << r.key;
        EXPECT_EQ(g.bareissDeterminant(), r.bareiss) << r.key;
        EXPECT_EQ(g.ppgRrIntervalMs(), r.ppg) << r.key;
        EXPECT_EQ(g.spo2Permille(), r.spo2) << r.key;
        EXPECT_EQ(g.ambientMilliLux(), r.lux) << r.key;
        EXPECT_EQ(g.coulombBudgetMjPerHour(), r.coulomb) << r.key;
        EXPECT_EQ(g.isAcousticHazardLocked(), r.locked) << r.key;
    }
}

// Tags and titles byte for byte; the emoji are spelled as UTF-8 escapes so a
// wrong code point (a missing variation selector U+FE0F, say) cannot hide.
TEST(PocketCellKernel, TagsAndTitlesAreExactBytes) {
    // The variation selector EF B8 8F follows the emoji of quiet, sky-shield and solar-flare, but
    // not those of hurricane and seismic. Keep that difference when editing a title.
    const struct {
        const char* key;
        const char* tag;
        const char* title;
    } rows[] = {
        {"quiet", "SIMULATOR_QUIET_DAY_BASELINE",
         "\xF0\x9F\x8C\xA4\xEF\xB8\x8F Quiet Day \xC2\xB7 4-Domain Morning Almanack"},
        {"hurricane", "STUDY_09_CAT5_EYEWALL_LOCK",
         "\xF0\x9F\x8C\x80 Study 09 \xC2\xB7 Cat-5 Hurricane RI Lock"},
        {"seismic", "STUDY_06_SEISMIC_PWAVE_TRIGGER",
         "\xF0\x9F\x8C\x8D Study 06 \xC2\xB7 Seismic P-Wave Nightstand Trigger"},
        {"sky-shield", "STUDY_60_SKY_SHIELD_DET_4B",
         "\xF0\x9F\x9B\xA1\xEF\xB8\x8F Study 60 \xC2\xB7 Sovereign Sky Shield (+32m)"},
        {"solar-flare", "STUDY_01_03_SOLAR_X_FLARE_TEC",
         "\xE2\x98\x80\xEF\xB8\x8F Studies 01 & 03 \xC2\xB7 Solar X-Flare TEC Surge"},
    };
    for (const auto& r : rows) {
        const auto g = evaluateScenario(r.key);
        EXPECT_EQ(g.scenarioTag(), r.tag) << r.key;
        EXPECT_EQ(g.title(), r.title) << r.key;
    }
}

// Each special character where it occurs, as explicit bytes.
TEST(PocketCellKernel, SpecialCharactersAreTheRightCodePoints) {
    // Each case names the accessor to read through a member function pointer, so one loop can
    // search different summaries. Some literals are split, as in "\x93" "5 Locks", because a hex
    // escape takes every hex digit after it and would swallow the 5.
    const struct {
        const char* what;
        const char* key;
        std::string_view (PocketSensorReading10::*text)() const;
        const char* bytes;
    } cases[] = {
        {"en dash U+2013", "quiet", &PocketSensorReading10::weatherSummary, "Cat 4\xE2\x80\x93" "5 Locks"},
        {"Delta U+0394", "quiet", &PocketSensorReading10::weatherSummary, "(\xCE\x94P/\xCE\x94t = 0 mPa/s)"},
        {"superscript two U+00B2", "hurricane", &PocketSensorReading10::weatherSummary, "40 MJ/m\xC2\xB2 "},
        {"micro sign U+00B5", "seismic", &PocketSensorReading10::airspaceSummary, "1,420,000 \xC2\xB5g ("},
        {"superscript T U+1D40", "seismic", &PocketSensorReading10::vaultSummary, "SO(3,Q) R\xE1\xB5\x80R = I"},
        {"superscript four U+2074", "sky-shield", &PocketSensorReading10::vaultSummary, "Zero 2\xC2\xB2\xE2\x81\xB4 Float"},
        {"middle dot U+00B7", "solar-flare", &PocketSensorReading10::spaceSummary, "Surge) \xC2\xB7 \xCE\x94" "B/\xCE\x94t"},
        {"red circle U+1F534", "solar-flare", &PocketSensorReading10::spaceSummary, "\xF0\x9F\x94\xB4 L1/L5 TEC"},
    };
    for (const auto& c : cases) {
        const auto reading = evaluateScenario(c.key);
        // The expected bytes include neighbouring text, so the character must stand in its proper
        // place and not just somewhere in the summary.
        EXPECT_NE((reading.*c.text)().find(c.bytes), std::string_view::npos)
            << c.what << " in " << c.key << ": " << (reading.*c.text)();
    }
    // Greek small mu (U+03BC, CE BC) must not stand in for the micro sign anywhere.
    for (std::string_view key : PocketCellKernel::allScenarioKeys) {
        // The two letters look alike on screen, so only a byte search tells them apart. Every
        // scenario is searched, because the table above checks the micro sign in seismic alone.
        const auto r = evaluateScenario(key);
        for (std::string_view t : {r.title(), r.weatherSummary(), r.airspaceSummary(),
                                   r.spaceSummary(), r.vaultSummary(), r.halvaneSpeech()})
            EXPECT_EQ(t.find("\xCE\xBC"), std::string_view::npos) << key << ": " << t;
    }
}

TEST(PocketCellKernel, RedMarkerStartsExactlyOneSummaryOfEachStudy) {
    const std::string_view marker = "\xF0\x9F\x94\xB4 ";
    const struct {
        const char* key;
        // The number is an index into the summaries array below, so the two orders must agree. No
        // index equals -1, which makes quiet require all four summaries to be unmarked.
        int markedSummary;  // 0 weather, 1 airspace, 2 space, 3 vault, -1 none
    } rows[] = {{"quiet", -1}, {"hurricane", 0}, {"seismic", 1}, {"sky-shield", 1}, {"solar-flare", 2}};
    for (const auto& row : rows) {
        const auto r = evaluateScenario(row.key);
        const std::string_view summaries[] = {r.weatherSummary(), r.airspaceSummary(),
                                              r.spaceSummary(), r.vaultSummary()};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(summaries[i].starts_with(marker), i == row.markedSummary)
                << row.key << " summary #" << i;
    }
}

// Where a summary quotes a value the reading also holds, the two agree.
std::string grouped(std::int64_t value) {
    // A minus sign would be counted as a digit: -180 would come out as "-,180". Signed fields such
    // as the pressure trend must not be passed in.
    const std::string digits = std::to_string(value);  // table values are non-negative
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the digits still to write, this one included, are a
        // multiple of three. For 3240 that happens at i = 1, giving "3,240"; the i > 0 test keeps
        // 340000 from starting with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) text.push_back(',');
        text.push_back(digits[i]);
    }
    return text;
}

TEST(PocketCellKernel, SummariesQuoteTheReadingsOwnValues) {
    for (std::string_view key : PocketCellKernel::allScenarioKeys) {
        const auto r = evaluateScenario(key);
        // For hurricane the pressure 94200000 must be quoted as "P = 94,200,000 mPa". Changing a
        // number in the table therefore means changing the summary text with it.
        const std::string pressure = "P = " + grouped(r.pressureMpa()) + " mPa";
        EXPECT_NE(r.weatherSummary().find(pressure), std::string_view::npos) << key;
        const std::string budget = grouped(r.coulombBudgetMjPerHour()) + " mJ/h";
        // The budget must open the vault summary, not merely occur in it, which also means that
        // this summary can never begin with the red marker.
        EXPECT_TRUE(r.vaultSummary().starts_with(budget)) << key;
        if (key != "sky-shield") {  // the sky-shield space line quotes no TEC value
            const std::string tec = "TEC = " + grouped(r.tecMilliTecu()) + " mTECU";
            EXPECT_NE(r.spaceSummary().find(tec), std::string_view::npos) << key;
        }
    }
    // Only these two scenarios are checked for a quoted Goertzel ratio. The expected text comes
    // from the ratio's own wireString, so the summary has to use the same notation.
    for (std::string_view key : {"quiet"sv, "sky-shield"sv}) {
        const auto r = evaluateScenario(key);
        EXPECT_NE(r.airspaceSummary().find("Goertzel " + r.goertzelRatio().wireString()),
                  std::string_view::npos) << key;
    }
}

}  // namespace
