// SPDX-License-Identifier: Apache-2.0
#include "kernel/pocket_cell_kernel.h"
#include "platform/url.h"
#include "web/native_tuple_script.h"
#include "web/web_paths.h"

#include <gtest/gtest.h>

namespace {

// The script for the quiet baseline at the default time, byte for byte as the bridge contract gives it.
constexpr std::string_view quietScript =
    "if (window.__zorivePocketBridge && window.__zorivePocketBridge.ingestNativeTuple) {\n"
    "  window.__zorivePocketBridge.ingestNativeTuple({\n"
    "    source: \"IOS_SIMULATOR_SWIFT64_SIMULATOR_QUIET_DAY_BASELINE\",\n"
    "    xEcef: 1334021900,\n"
    "    yEcef: -4654018200,\n"
    "    zEcef: 4138291000,\n"
    "    tauMs: 1792668000000,\n"
    "    pMpa: 101325000,\n"
    "    accelUg: 980665,\n"
    "    goertzelNum: 112,\n"
    "    goertzelDen: 547,\n"
    "    tecMtecu: 14200\n"
    "  });\n"
    "}";

// Comparing the whole string also pins the field order, the indentation and the absence of a
// trailing line feed.
TEST(NativeTupleScript, QuietBaselineIsExact) {
    EXPECT_EQ(nativeTupleScript(PocketCellKernel::evaluateScenario("quiet")), quietScript);
}

// The fragments searched for include the comma and line feed after a number, so a value with extra
// digits would not match.
TEST(NativeTupleScript, OtherReadingsChangeOnlyTheInsertedValues) {
    const std::string hurricane = nativeTupleScript(PocketCellKernel::evaluateScenario("hurricane"));
    EXPECT_NE(hurricane.find("    source: \"IOS_SIMULATOR_SWIFT64_STUDY_09_CAT5_EYEWALL_LOCK\",\n"), std::string::npos);
    EXPECT_NE(hurricane.find("    pMpa: 94200000,\n"), std::string::npos);
    EXPECT_NE(hurricane.find("    goertzelNum: 298,\n    goertzelDen: 547,\n"), std::string::npos);
    // Checks the last field and the closing lines together, so a line feed added at the end would
    // fail here.
    EXPECT_TRUE(hurricane.ends_with("    tecMtecu: 21800\n  });\n}"));

    // A reading built by hand shows negative values and the exact time as plain decimals.
    PocketSensorReading10::Fields fields = PocketCellKernel::evaluateScenario("quiet").fields();
    // Only these three fields differ from the quiet reading, whose remaining values are reused to
    // build a complete one.
    fields.scenarioTag = "T_1";
    fields.tauEpochMs = -5;
    // The sign is expected on the numerator, with the denominator left positive.
    fields.goertzelRatio = PocketRational(-3, 5);
    const std::string custom = nativeTupleScript(PocketSensorReading10(fields));
    EXPECT_NE(custom.find("source: \"IOS_SIMULATOR_SWIFT64_T_1\","), std::string::npos);
    EXPECT_NE(custom.find("tauMs: -5,"), std::string::npos);
    EXPECT_NE(custom.find("goertzelNum: -3,\n    goertzelDen: 5,"), std::string::npos);
}

// A raw '&' would start a second parameter and a raw '#' would end the query, so both must be
// escaped. The non-ASCII letter is two UTF-8 bytes, C3 A9, and each is escaped separately.
TEST(WebPaths, StudioPathEncodesTheKeyAsOneQueryValue) {
    const struct {
        const char* name;
        std::string_view scenario;
        std::string_view path;
    } cases[] = {
        {"real key passes unchanged", "sky-shield", "/halvane?scenario=sky-shield"},
        {"empty key", "", "/halvane?scenario="},
        {"extra parameter", "quiet&tab=x", "/halvane?scenario=quiet%26tab%3Dx"},
        {"fragment", "quiet#top", "/halvane?scenario=quiet%23top"},
        {"space and non-ASCII", "a b\xc3\xa9", "/halvane?scenario=a%20b%C3%A9"},
    };
    for (const auto& c : cases) EXPECT_EQ(studioPagePath(c.scenario), c.path) << c.name;
    // A study key goes in the fragment, where the studio key above is a query value.
    EXPECT_EQ(studyPagePath("weather-globe"), "/ide#weather-globe");
}

// Whatever bytes a key holds, the studio address parses, with the key as one
// query value and no fragment.
TEST(WebPaths, StudioAddressParsesForAnyBytes) {
    using namespace std::string_view_literals;
    // The sv suffix keeps the length of each literal: "a\0b"sv holds three bytes, while a
    // conversion from const char* would stop at the NUL. In the second row FF never occurs in
    // UTF-8, C3 lacks its continuation byte, and ED A0 80 encodes a surrogate.
    const struct {
        const char* name;
        std::string_view scenario;
        std::string_view query;
    } cases[] = {
        {"NUL", "a\0b"sv, "scenario=a%00b"},
        {"bytes that are not UTF-8", "\xFF\xC3(\xED\xA0\x80"sv, "scenario=%FF%C3%28%ED%A0%80"},
        {"control characters", "\r\n\x7F"sv, "scenario=%0D%0A%7F"},
        {"URL syntax", "?#%[]@ /&="sv, "scenario=%3F%23%25%5B%5D%40%20%2F%26%3D"},
    };
    for (const auto& c : cases) {
        const auto url = platform::URL::fromString(std::string(loopbackBase) + studioPagePath(c.scenario));
        // ASSERT rather than EXPECT, because the lines below dereference url; a failure ends the
        // test without trying the remaining cases.
        ASSERT_TRUE(url) << c.name;
        EXPECT_EQ(url->path(), "/halvane") << c.name;
        EXPECT_EQ(url->query(), c.query) << c.name;
        EXPECT_EQ(url->fragment(), "") << c.name;
    }
}

}  // namespace
