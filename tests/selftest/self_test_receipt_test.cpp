// SPDX-License-Identifier: Apache-2.0
#include "kernel/pocket_cell_kernel.h"
#include "platform/foundation.h"
#include "selftest/self_test_receipt.h"

#include <gtest/gtest.h>

namespace {

// Seals of the five scenarios at the default time, as the receipt contract lists them.
const nlohmann::json expectedSeals = {
    {"hurricane", "0x7d13c5d78983184c"}, {"quiet", "0x95e720768983184c"},       {"seismic", "0x11fb5e438983184c"},
    {"sky-shield", "0x69e229be8983184c"}, {"solar-flare", "0x27833cf38983184c"},
};

// The whole object is compared, so an extra or a missing member fails as surely as a wrong value.
TEST(SelfTestReceipt, PlainLaunchHasTheTenMembers) {
    const nlohmann::json receipt =
        selfTestReceipt("org.example.App", "almanack", "quiet", PocketCellKernel::evaluateScenario("quiet"));
    const nlohmann::json expected = {
        {"activeScenario", "quiet"},
        {"activeSealFnv1a64", "0x95e720768983184c"},
        {"activeTab", "almanack"},
        {"app", "org.example.App"},
        {"coulombBudgetMjPerHour", 3240},
        {"floatCountInSubstrate", 0},
        {"ok", true},
        {"platform", "iOS-Simulator-arm64-Swift-6.4"},
        {"scenarioSeals", expectedSeals},
        {"sensorCount", 10},
    };
    EXPECT_EQ(receipt, expected);
    // JSON equality lets 10 match 10.0, so the integer type needs its own check.
    EXPECT_TRUE(receipt["sensorCount"].is_number_integer());
    EXPECT_TRUE(receipt["ok"].is_boolean());
}

TEST(SelfTestReceipt, SerialisedMembersAreSortedAtEveryLevel) {
    const std::optional<std::string> text = platform::prettySortedJson(
        selfTestReceipt("org.example.App", "sensors", "sky-shield", PocketCellKernel::evaluateScenario("sky-shield")));
    ASSERT_TRUE(text);
    // Names in byte order, with the five nested ones directly after the member that holds them:
    // "scenarioSeals" sorts before "sensorCount" because 'c' precedes 'e'.
    const char* order[] = {"\"activeScenario\"", "\"activeSealFnv1a64\"", "\"activeTab\"", "\"app\"",
                           "\"coulombBudgetMjPerHour\"", "\"floatCountInSubstrate\"", "\"ok\"", "\"platform\"",
                           "\"scenarioSeals\"", "\"hurricane\"", "\"quiet\"", "\"seismic\"", "\"sky-shield\"",
                           "\"solar-flare\"", "\"sensorCount\""};
    // Zero works as the start because the opening brace takes position 0, so even the first key
    // lies beyond it.
    std::size_t previous = 0;
    for (const char* key : order) {
        // The colon makes this match a key and not a value: "sky-shield" is also the value of
        // activeScenario, where no colon follows it.
        const std::size_t at = text->find(std::string(key) + ":");
        ASSERT_NE(at, std::string::npos) << key;
        EXPECT_GT(at, previous) << key << " out of order in\n" << *text;
        previous = at;
    }
    EXPECT_EQ(nlohmann::json::parse(*text)["activeSealFnv1a64"], "0x69e229be8983184c");
}

// The name and the seal come by separate routes: the receipt repeats the name it is given, while
// the seal comes from the reading, which for an unknown name equals that of "quiet".
TEST(SelfTestReceipt, UnknownScenarioKeepsItsKeyWithTheQuietSeal) {
    const auto reading = PocketCellKernel::evaluateScenario("tornado");
    const nlohmann::json receipt = selfTestReceipt("a", "almanack", "tornado", reading);
    EXPECT_EQ(receipt["activeScenario"], "tornado");
    EXPECT_EQ(receipt["activeSealFnv1a64"], "0x95e720768983184c");
    EXPECT_EQ(receipt["scenarioSeals"], expectedSeals);
    EXPECT_EQ(selfTestConsoleLine("almanack", "tornado", reading),
              "HALVANE_POCKET_CELL_IOS_SELFTEST_OK seal=0x95e720768983184c tab=almanack scenario=tornado");
}

// The line stays one line whatever the values hold; the receipt keeps them.
TEST(SelfTestReceipt, ControlCharactersShowAsReplacementsInTheLineOnly) {
    using namespace std::string_literals;
    // One reading serves every case, since the scenario text is passed separately; the seal in the
    // prefix therefore stays the same even when that text is not a scenario.
    const auto reading = PocketCellKernel::evaluateScenario("quiet");
    const std::string prefix = "HALVANE_POCKET_CELL_IOS_SELFTEST_OK seal=0x95e720768983184c";
    // U+FFFD, the replacement character, in UTF-8.
    const std::string r = "\xEF\xBF\xBD";
    // Each control character becomes one replacement, with the printable rest kept: the second
    // case's scenario holds two ESC and one BEL, so three appear. The s suffix keeps the leading
    // NUL, which would otherwise end the string. U+0085 and U+2028 in the last case pass through
    // unchanged.
    const struct {
        const char* name;
        std::string tab, scenario, shown;
    } cases[] = {
        {"forged second line", "almanack\nHALVANE_POCKET_CELL_IOS_SELFTEST_OK seal=0xdeadbeef", "quiet",
         " tab=almanack" + r + "HALVANE_POCKET_CELL_IOS_SELFTEST_OK seal=0xdeadbeef scenario=quiet"},
        {"carriage return and escape", "a\rb", "\x1b[2J\x1b]0;t\x07", " tab=a" + r + "b scenario=" + r + "[2J" + r + "]0;t" + r},
        {"NUL, US and DEL", "\0\x1f"s, "x\x7fy", " tab=" + r + r + " scenario=x" + r + "y"},
        {"space, tab and non-ASCII", "a b\tc", "\xC2\x85\xE2\x80\xA8\xF0\x9F\x8C\x80",
         " tab=a b" + r + "c scenario=\xC2\x85\xE2\x80\xA8\xF0\x9F\x8C\x80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(selfTestConsoleLine(c.tab, c.scenario, reading), prefix + c.shown) << c.name;
        // The same inputs go to the receipt, which must hold them unaltered, NUL included.
        const nlohmann::json receipt = selfTestReceipt("a", c.tab, c.scenario, reading);
        EXPECT_EQ(receipt["activeTab"], c.tab) << c.name;
        EXPECT_EQ(receipt["activeScenario"], c.scenario) << c.name;
    }
}

}  // namespace
