// SPDX-License-Identifier: Apache-2.0
#include "kernel/pocket_rational.h"

#include <cstdio>
#include <cstdlib>

#include "kernel/pocket_decimal.h"

namespace PocketRationalDetail {

// Holds the parts of PocketRational that need no inlining: the two stops, which print the
// offending operands and abort, and the text form. The constexpr constructor and isGreaterThan
// reach the stops only on bad input. As the stops are not constexpr themselves, the same bad input
// in a constant, such as a table row, is a compile error instead.
void stopBadDenominator(std::int64_t num, std::int64_t den) {
    std::fprintf(stderr, "PocketRational: denominator must be at least 1, got %lld/%lld\n",
                 static_cast<long long>(num), static_cast<long long>(den));
    std::abort();
}

// a/b is the left side of the comparison and c/d the right, whichever of the two products
// overflowed.
void stopCrossProductOverflow(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d) {
    std::fprintf(stderr,
                 "PocketRational: cross product overflows 64 bits comparing %lld/%lld with %lld/%lld\n",
                 static_cast<long long>(a), static_cast<long long>(b), static_cast<long long>(c),
                 static_cast<long long>(d));
    std::abort();
}

}  // namespace PocketRationalDetail

std::string PocketRational::wireString() const {
    // Room for two longest numbers and the slash, 20 + 1 + 20 = 41 characters. No terminator is
    // written, so the length is carried along and passed to the string.
    char buffer[2 * PocketDecimal::maxDigits + 1];
    std::size_t length = PocketDecimal::write(buffer, num_);
    buffer[length++] = '/';
    length += PocketDecimal::write(buffer + length, den_);
    return std::string(buffer, length);
}
