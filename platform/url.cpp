// SPDX-License-Identifier: Apache-2.0
// URL parsing over GUri and query-value encoding.

#include "platform/url.h"

#include <glib.h>

namespace platform {

namespace {

// Parses strictly, but keeps the components as written: a well-formed percent
// escape stands for any byte, NUL and bytes that are not UTF-8 included, as in
// every URL standard. The caller owns the result.
GUri* parse(const std::string& text) { return g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr); }

template <typename Getter>
std::string part(const std::string& text, Getter getter) {
    GUri* uri = parse(text);
    if (!uri) return {};
    const char* value = getter(uri);
    std::string result = value ? value : "";
    g_uri_unref(uri);
    return result;
}

}  // namespace

std::optional<URL> URL::fromString(std::string_view text) {
    // The phone platform's parser rejects spaces and control characters that a
    // lenient parser would let through; so does this one.
    for (unsigned char c : text)
        if (c <= 0x20 || c == 0x7F) return std::nullopt;
    std::string owned(text);
    GUri* uri = parse(owned);
    if (!uri) return std::nullopt;
    g_uri_unref(uri);
    return URL(std::move(owned));
}

std::string URL::scheme() const { return part(text_, g_uri_get_scheme); }

std::string URL::host() const { return part(text_, g_uri_get_host); }

int URL::port() const {
    GUri* uri = parse(text_);
    if (!uri) return -1;
    const int port = g_uri_get_port(uri);
    g_uri_unref(uri);
    return port;
}

std::string URL::path() const { return part(text_, g_uri_get_path); }

std::string URL::query() const { return part(text_, g_uri_get_query); }

std::string URL::fragment() const { return part(text_, g_uri_get_fragment); }

std::string percentEncodeQueryValue(std::string_view text) {
    // The bytes form, not g_uri_escape_string: a NUL byte is escaped too, not an end.
    char* escaped = g_uri_escape_bytes(reinterpret_cast<const guint8*>(text.data()), text.size(), nullptr);
    std::string out = escaped;
    g_free(escaped);
    return out;
}

}  // namespace platform
