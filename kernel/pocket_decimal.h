// SPDX-License-Identifier: Apache-2.0
#pragma once
// Decimal text of a signed 64-bit integer: leading "-" for negatives, no plus
// sign, no grouping, no leading zeros. Shared by every integer the kernel and
// its callers print, so all of them agree on one form.

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace PocketDecimal {

// "-9223372036854775808" is the longest text: 20 characters.
inline constexpr std::size_t maxDigits = 20;

// Writes the text into out (at least maxDigits long) and returns its length.
inline std::size_t write(char* out, std::int64_t value) {
    return static_cast<std::size_t>(std::to_chars(out, out + maxDigits, value).ptr - out);
}

inline void append(std::string& text, std::int64_t value) {
    char buffer[maxDigits];
    text.append(buffer, write(buffer, value));
}

inline std::string text(std::int64_t value) {
    char buffer[maxDigits];
    return std::string(buffer, write(buffer, value));
}

}  // namespace PocketDecimal
