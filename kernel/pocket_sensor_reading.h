// SPDX-License-Identifier: Apache-2.0
#pragma once
// PocketSensorReading10: one immutable, all-integer snapshot of the pocket
// cell's ten sensors plus the scenario's texts. Built whole, memberwise and
// labelled, through the Fields aggregate:
//
//   PocketSensorReading10 reading({.scenarioKey = "quiet", .scenarioTag = ..., ...});
//
// Texts are std::string_view over static-storage literals (the kernel's table),
// so copying a reading never allocates. The four derived values are computed
// on every access and never cached.

#include <cstdint>
#include <string>
#include <string_view>

#include "kernel/pocket_rational.h"

class PocketSensorReading10 {
public:
    // The 27 stored fields in declaration order; each integer's name ends in its unit.
    struct Fields {
        std::string_view scenarioKey;
        std::string_view scenarioTag;
        std::string_view title;
        std::int64_t xEcef01mm;  // ECEF coordinates in hundredths of a millimetre
        std::int64_t yEcef01mm;
        std::int64_t zEcef01mm;
        std::int64_t tauEpochMs;  // milliseconds since 1970-01-01 00:00:00 UTC
        std::int64_t pressureMpa;
        std::int64_t pressureTrendMpaPerSec;
        std::int64_t accelMicroG;
        PocketRational goertzelRatio;  // harmonic-energy ratio of the microphone resonator
        std::int64_t tecMilliTecu;
        std::int64_t magNanoTeslaX;
        std::int64_t magNanoTeslaY;
        std::int64_t magNanoTeslaZ;
        std::int64_t lidarDepthUm;
        std::int64_t uwbTimeOfFlightPs;
        std::int64_t bareissDeterminant;
        std::int64_t ppgRrIntervalMs;
        std::int64_t spo2Permille;
        std::int64_t ambientMilliLux;
        std::int64_t coulombBudgetMjPerHour;
        std::string_view weatherSummary;
        std::string_view airspaceSummary;
        std::string_view spaceSummary;
        std::string_view vaultSummary;
        std::string_view halvaneSpeech;
    };

    constexpr explicit PocketSensorReading10(const Fields& fields) : f_(fields) {}

    // All stored fields at once, e.g. to build a variant of a reading.
    constexpr const Fields& fields() const { return f_; }

    constexpr std::string_view scenarioKey() const { return f_.scenarioKey; }
    constexpr std::string_view scenarioTag() const { return f_.scenarioTag; }
    constexpr std::string_view title() const { return f_.title; }
    constexpr std::int64_t xEcef01mm() const { return f_.xEcef01mm; }
    constexpr std::int64_t yEcef01mm() const { return f_.yEcef01mm; }
    constexpr std::int64_t zEcef01mm() const { return f_.zEcef01mm; }
    constexpr std::int64_t tauEpochMs() const { return f_.tauEpochMs; }
    constexpr std::int64_t pressureMpa() const { return f_.pressureMpa; }
    constexpr std::int64_t pressureTrendMpaPerSec() const { return f_.pressureTrendMpaPerSec; }
    constexpr std::int64_t accelMicroG() const { return f_.accelMicroG; }
    constexpr const PocketRational& goertzelRatio() const { return f_.goertzelRatio; }
    constexpr std::int64_t tecMilliTecu() const { return f_.tecMilliTecu; }
    constexpr std::int64_t magNanoTeslaX() const { return f_.magNanoTeslaX; }
    constexpr std::int64_t magNanoTeslaY() const { return f_.magNanoTeslaY; }
    constexpr std::int64_t magNanoTeslaZ() const { return f_.magNanoTeslaZ; }
    constexpr std::int64_t lidarDepthUm() const { return f_.lidarDepthUm; }
    constexpr std::int64_t uwbTimeOfFlightPs() const { return f_.uwbTimeOfFlightPs; }
    constexpr std::int64_t bareissDeterminant() const { return f_.bareissDeterminant; }
    constexpr std::int64_t ppgRrIntervalMs() const { return f_.ppgRrIntervalMs; }
    constexpr std::int64_t spo2Permille() const { return f_.spo2Permille; }
    constexpr std::int64_t ambientMilliLux() const { return f_.ambientMilliLux; }
    constexpr std::int64_t coulombBudgetMjPerHour() const { return f_.coulombBudgetMjPerHour; }
    constexpr std::string_view weatherSummary() const { return f_.weatherSummary; }
    constexpr std::string_view airspaceSummary() const { return f_.airspaceSummary; }
    constexpr std::string_view spaceSummary() const { return f_.spaceSummary; }
    constexpr std::string_view vaultSummary() const { return f_.vaultSummary; }
    constexpr std::string_view halvaneSpeech() const { return f_.halvaneSpeech; }

    // 32-bit FNV-1a-style fold of eight fields, each entering as one whole
    // 32-bit word (its low half), printed "0x%08x" plus the fixed tail
    // "8983184c": always 18 characters.
    std::string sealFnv1a64Hex() const;
    // The Goertzel ratio strictly above 3/5 (with den 547: num >= 329).
    bool isAcousticHazardLocked() const;
    // "S⁴ [X_01mm, Y_01mm, Z_01mm, Tau_ms] = [x, y, z, tau]"
    std::string s4TupleString() const;
    // "C⁴ [P_mPa=p, IMU_ug=a, Goertzel=n/d, TEC_mTECU=t]"
    std::string c4TupleString() const;

    // Field-by-field equality of all 27 fields (the ratio by its num and den pair).
    friend bool operator==(const PocketSensorReading10& a, const PocketSensorReading10& b);

private:
    Fields f_;
};
