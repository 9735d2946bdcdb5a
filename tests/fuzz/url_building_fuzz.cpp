// SPDX-License-Identifier: Apache-2.0
// The studio address for any scenario bytes: it parses, its query is the one
// parameter "scenario" whose value decodes back to the bytes, and it has no
// fragment.

#include "fuzz_input.h"
#include "platform/url.h"
#include "web/web_paths.h"

namespace {

// Accepts both letter cases. The -1 for any other character lets the caller tell a malformed
// escape from the digit 0.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view scenario = fuzz::bytes(data, size);
    const std::optional<platform::URL> url =
        platform::URL::fromString(std::string(loopbackBase) + studioPagePath(scenario));
    fuzz::require(url.has_value(), "the address parses");
    fuzz::require(url->scheme() == "http" && url->host() == "127.0.0.1" && url->port() == 18788,
                  "the address is the loopback studio");
    fuzz::require(url->path() == "/halvane", "the path is the studio page");
    // Both checks are needed: a bare '#' at the end would give an empty fragment and pass the
    // first one.
    fuzz::require(url->fragment().empty() && url->absoluteString().find('#') == std::string::npos,
                  "the address has no fragment");
    const std::string query = url->query();
    fuzz::require(query.starts_with("scenario="), "the query is the scenario parameter");
    // 9 is the length of "scenario=", which the check above has just confirmed.
    const std::string_view value = std::string_view(query).substr(9);
    fuzz::require(value.find_first_of("&;=+") == std::string_view::npos, "the query holds one parameter");
    std::string decoded;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '%') {
            decoded += value[i];
            continue;
        }
        // Both digits must lie inside the value before they are read: "%41" passes with 2 < 3, and
        // "%4" fails with 2 < 2.
        fuzz::require(i + 2 < value.size(), "escapes are complete");
        const int high = hexValue(value[i + 1]);
        const int low = hexValue(value[i + 2]);
        fuzz::require(high >= 0 && low >= 0, "escapes are two hex digits");
        // For example, "%E2" gives 14 × 16 + 2 = 226, the byte 0xE2. The loop's own increment then
        // steps past the last digit.
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    // The comparison goes by length and bytes, so NULs and invalid UTF-8 in the input must survive
    // too.
    fuzz::require(decoded == scenario, "the value decodes back to the scenario");
    return 0;
}
