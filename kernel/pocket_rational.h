// SPDX-License-Identifier: Apache-2.0
#pragma once
// PocketRational: an exact fraction of two signed 64-bit integers, the kernel's
// stand-in for any fractional quantity (the kernel has no floating point).
//
// Representation: the pair is stored exactly as given and never reduced, so
// 6/10 stays 6/10 and is a different pair from 3/5 with the same value. The
// denominator is at least 1, hence the sign always sits in the numerator
// (minus three fifths is -3/5).
//
// Deliberately minimal: no equality, hashing, arithmetic or conversion. Values
// are compared only through isGreaterThan, by checked cross-multiplication.
// A denominator below 1 or a cross product outside the 64-bit range stops the
// process (one line on standard error, then abort); nothing is ever wrapped.

#include <cstdint>
#include <string>

namespace PocketRationalDetail {
// Writes "PocketRational: <what> (<a>/<b> vs <c>/<d>)"-style diagnostics and aborts.
[[noreturn]] void stopBadDenominator(std::int64_t num, std::int64_t den);
[[noreturn]] void stopCrossProductOverflow(std::int64_t a, std::int64_t b, std::int64_t c,
                                           std::int64_t d);
}  // namespace PocketRationalDetail

class PocketRational {
public:
    constexpr PocketRational(std::int64_t num, std::int64_t den) : num_(num), den_(den) {
        if (den < 1) PocketRationalDetail::stopBadDenominator(num, den);
    }

    constexpr std::int64_t num() const { return num_; }
    constexpr std::int64_t den() const { return den_; }

    // Strictly greater in value: a/b > c/d  <=>  a*d > c*b, as b and d are positive.
    constexpr bool isGreaterThan(const PocketRational& other) const {
        std::int64_t left = 0;
        if (__builtin_mul_overflow(num_, other.den_, &left))
            PocketRationalDetail::stopCrossProductOverflow(num_, den_, other.num_, other.den_);
        std::int64_t right = 0;
        if (__builtin_mul_overflow(other.num_, den_, &right))
            PocketRationalDetail::stopCrossProductOverflow(num_, den_, other.num_, other.den_);
        return left > right;
    }

    // Numerator, "/", denominator in plain decimal: 481/547, -3/5, 0/1.
    std::string wireString() const;

private:
    std::int64_t num_;
    std::int64_t den_;
};
