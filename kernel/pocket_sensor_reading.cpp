// SPDX-License-Identifier: Apache-2.0
#include "kernel/pocket_sensor_reading.h"

#include <array>

#include "kernel/pocket_decimal.h"

namespace {

// Derives what a reading does not store: the seal, the acoustic lock and the two tuple texts,
// along with equality over the fields. Each call computes its result afresh from f_, and nothing
// is cached. The seal depends on the order in which fields are folded, so reordering them changes
// every seal even when no value has changed.
constexpr std::uint32_t fnvOffsetBasis32 = 0x811c9dc5u;
constexpr std::uint32_t fnvPrime32 = 0x01000193u;
// A constant ending: these eight characters are the same in each seal, whatever the reading holds.
constexpr std::string_view sealTail = "8983184c";
constexpr std::string_view s4Head = "S\u2074 [X_01mm, Y_01mm, Z_01mm, Tau_ms] = [";
constexpr std::string_view c4Head = "C\u2074 [P_mPa=";

// XOR first, then multiply, as in FNV-1a, but on a whole 32-bit word per step instead of a byte,
// so a bytewise FNV routine gives other results. Values that differ by a multiple of 2^32 fold
// alike.
constexpr std::uint32_t foldWord(std::uint32_t h, std::int64_t field) {
    // Only the low 32 bits of the two's-complement value enter the fold.
    h ^= static_cast<std::uint32_t>(static_cast<std::uint64_t>(field));
    return h * fnvPrime32;  // unsigned arithmetic wraps mod 2^32 by definition
}

// The fixed threshold for the acoustic hazard lock.
constexpr PocketRational hazardThreshold{3, 5};

}  // namespace

// Eight values enter the seal. The pressure trend, the Goertzel denominator and the texts are
// among those left out, so two readings can be unequal and still have the same seal.
std::string PocketSensorReading10::sealFnv1a64Hex() const {
    std::uint32_t h = fnvOffsetBasis32;
    for (std::int64_t field : {f_.xEcef01mm, f_.yEcef01mm, f_.zEcef01mm, f_.tauEpochMs,
                               f_.pressureMpa, f_.accelMicroG, f_.goertzelRatio.num(),
                               f_.tecMilliTecu})
        h = foldWord(h, field);

    static constexpr char hexDigits[] = "0123456789abcdef";
    // 18 characters: "0x", eight digits from the hash, eight from the tail.
    std::string seal(18, '0');
    seal[1] = 'x';
    // The highest four bits come first: i = 0 shifts by 28 and fills position 2, i = 7 shifts by 0
    // and fills position 9. A hash of 0x811c9dc5 would be written as 811c9dc5, with leading zeros
    // kept.
    for (int i = 0; i < 8; ++i) seal[2 + i] = hexDigits[(h >> (28 - 4 * i)) & 0xfu];
    seal.replace(10, sealTail.size(), sealTail);
    return seal;
}

// The comparison is strict and exact. With a denominator of 547 the lock starts at 329, as 329*5 =
// 1645 exceeds 3*547 = 1641, while 328 gives 1640 and stays unlocked.
bool PocketSensorReading10::isAcousticHazardLocked() const {
    return f_.goertzelRatio.isGreaterThan(hazardThreshold);
}

std::string PocketSensorReading10::s4TupleString() const {
    std::string text;
    // An upper bound that avoids regrowth: four numbers of up to 20 characters, each with two for
    // a separator, and the closing bracket.
    text.reserve(s4Head.size() + 4 * (PocketDecimal::maxDigits + 2) + 1);
    text.append(s4Head);
    PocketDecimal::append(text, f_.xEcef01mm);
    text.append(", ");
    PocketDecimal::append(text, f_.yEcef01mm);
    text.append(", ");
    PocketDecimal::append(text, f_.zEcef01mm);
    text.append(", ");
    PocketDecimal::append(text, f_.tauEpochMs);
    text.push_back(']');
    return text;
}

std::string PocketSensorReading10::c4TupleString() const {
    std::string text;
    // The 40 covers the labels, slash and bracket added after the head, 34 characters together; a
    // longer label needs a larger allowance to keep this a single allocation.
    text.reserve(c4Head.size() + 5 * PocketDecimal::maxDigits + 40);
    text.append(c4Head);
    PocketDecimal::append(text, f_.pressureMpa);
    text.append(", IMU_ug=");
    PocketDecimal::append(text, f_.accelMicroG);
    text.append(", Goertzel=");
    PocketDecimal::append(text, f_.goertzelRatio.num());
    text.push_back('/');
    PocketDecimal::append(text, f_.goertzelRatio.den());
    text.append(", TEC_mTECU=");
    PocketDecimal::append(text, f_.tecMilliTecu);
    text.push_back(']');
    return text;
}

// Compares field by field, so a new field has to be added here by hand or it is ignored. The ratio
// is compared as a stored pair because PocketRational has no equality: 6/10 and 3/5 count as
// different.
bool operator==(const PocketSensorReading10& a, const PocketSensorReading10& b) {
    const auto& x = a.f_;
    const auto& y = b.f_;
    return x.scenarioKey == y.scenarioKey && x.scenarioTag == y.scenarioTag &&
           x.title == y.title && x.xEcef01mm == y.xEcef01mm && x.yEcef01mm == y.yEcef01mm &&
           x.zEcef01mm == y.zEcef01mm && x.tauEpochMs == y.tauEpochMs &&
           x.pressureMpa == y.pressureMpa &&
           x.pressureTrendMpaPerSec == y.pressureTrendMpaPerSec &&
           x.accelMicroG == y.accelMicroG && x.goertzelRatio.num() == y.goertzelRatio.num() &&
           x.goertzelRatio.den() == y.goertzelRatio.den() && x.tecMilliTecu == y.tecMilliTecu &&
           x.magNanoTeslaX == y.magNanoTeslaX && x.magNanoTeslaY == y.magNanoTeslaY &&
           x.magNanoTeslaZ == y.magNanoTeslaZ && x.lidarDepthUm == y.lidarDepthUm &&
           x.uwbTimeOfFlightPs == y.uwbTimeOfFlightPs &&
           x.bareissDeterminant == y.bareissDeterminant &&
           x.ppgRrIntervalMs == y.ppgRrIntervalMs && x.spo2Permille == y.spo2Permille &&
           x.ambientMilliLux == y.ambientMilliLux &&
           x.coulombBudgetMjPerHour == y.coulombBudgetMjPerHour &&
           x.weatherSummary == y.weatherSummary && x.airspaceSummary == y.airspaceSummary &&
           x.spaceSummary == y.spaceSummary && x.vaultSummary == y.vaultSummary &&
           x.halvaneSpeech == y.halvaneSpeech;
}
