// SPDX-License-Identifier: Apache-2.0
#include "kernel/pocket_rational.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

// The two ends of the 64-bit range test both sides of the limit. Over a denominator of 1 they can
// still be compared, while kMin * 2 and kMax * kMax no longer fit and belong to the overflow test.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// Usable in constant expressions: the hazard threshold is a compile-time value.
static_assert(PocketRational(481, 547).isGreaterThan(PocketRational(3, 5)));

// One row asks whether a/b exceeds c/d. The products noted beside some rows are a * d and c * b:
// for 481/547 against 3/5 they are 481 * 5 = 2405 and 3 * 547 = 1641.
struct ComparisonCase {
    const char* name;
    std::int64_t a, b, c, d;  // a/b isGreaterThan c/d
    bool expected;
};

TEST(PocketRational, IsGreaterThanComparesValuesStrictly) {
    const ComparisonCase cases[] = {
        {"lock ratio above 3/5", 481, 547, 3, 5, true},     // 2405 > 1641
        {"ratio below 3/5", 298, 547, 3, 5, false},         // 1490 < 1641
        {"3/5 against 6/10 (equal value)", 3, 5, 6, 10, false},
        {"6/10 against 3/5 (equal value)", 6, 10, 3, 5, false},
        {"same pair", 481, 547, 481, 547, false},
        {"-1/2 above -2/3", -1, 2, -2, 3, true},            // -3 > -4
        {"-2/3 not above -1/2", -2, 3, -1, 2, false},
        {"zero above a negative", 0, 1, -1, 1000, true},
        {"zero against zero with other denominators", 0, 7, 0, 3, false},
        {"negative zero-crossing: -1/5 below 1/5", -1, 5, 1, 5, false},
        {"extremes that still fit: max/1 vs max/1", kMax, 1, kMax, 1, false},
        {"extremes that still fit: min/1 vs -1/1", kMin, 1, -1, 1, false},
        {"extremes that still fit: -1/1 vs min/1", -1, 1, kMin, 1, true},
        {"large denominators: 1/max vs 1/(max-1)", 1, kMax, 1, kMax - 1, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PocketRational(c.a, c.b).isGreaterThan(PocketRational(c.c, c.d)), c.expected)
            << c.name;
    }
}

// Equal values may be stored as different pairs: 6/10 keeps its own numerator, denominator and
// text although it compares equal to 3/5.
TEST(PocketRational, StoresThePairUnreducedWithWireForm) {
    const struct {
        std::int64_t num, den;
        const char* wire;
    } cases[] = {
        {481, 547, "481/547"},
        {-3, 5, "-3/5"},
        {0, 1, "0/1"},
        {6, 10, "6/10"},  // never reduced
        {kMin, kMax, "-9223372036854775808/9223372036854775807"},
    };
    for (const auto& c : cases) {
        const PocketRational r(c.num, c.den);
        EXPECT_EQ(r.num(), c.num) << c.wire;
        EXPECT_EQ(r.den(), c.den) << c.wire;
        EXPECT_EQ(r.wireString(), std::string(c.wire));
    }
}

using PocketRationalDeathTest = ::testing::Test;

TEST_F(PocketRationalDeathTest, DenominatorBelowOneStopsTheProcess) {
    // The element types are spelled out because a braced list in a range-for must have one type,
    // the same as kMin's.
    for (std::int64_t den : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{-547}, kMin}) {
        // Construction sits inside the death statement because the constructor itself must stop
        // the process. Reading num() merely uses the object.
        EXPECT_DEATH({ PocketRational r(1, den); (void)r.num(); },
                     "PocketRational: denominator must be at least 1")
            << "den " << den;
    }
}

// The first two rows overflow one product each: 2^62 * 4 is 2^64 on one side while the other side
// is just 1, so both multiplications need their own check.
TEST_F(PocketRationalDeathTest, CrossProductOverflowStopsInsteadOfWrapping) {
    const struct {
        const char* name;
        std::int64_t a, b, c, d;
    } cases[] = {
        {"left product 2^62 * 4", std::int64_t{1} << 62, 1, 1, 4},
        {"right product 2^62 * 4", 1, 4, std::int64_t{1} << 62, 1},
        {"min * 2", kMin, 1, 1, 2},
        {"max * max", kMax, kMax, kMax, kMax},
    };
    for (const auto& c : cases) {
        // Both operands are built outside the death statement, so a stop in the constructor can't
        // pass for the expected one in the comparison.
        const PocketRational left(c.a, c.b);
        const PocketRational right(c.c, c.d);
        EXPECT_DEATH((void)left.isGreaterThan(right),
                     "PocketRational: cross product overflows 64 bits")
            << c.name;
    }
}

}  // namespace
