// SPDX-License-Identifier: Apache-2.0
#pragma once
// URLs and URL requests.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class URL {
public:
    // None when a URL parser rejects the text.
    static std::optional<URL> fromString(std::string_view text);

    const std::string& absoluteString() const { return text_; }
    std::string scheme() const;
    std::string host() const;
    int port() const;  // -1 when absent
    // Path, query and fragment as written, percent escapes kept.
    std::string path() const;
    std::string query() const;     // empty when absent
    std::string fragment() const;  // empty when absent

    friend bool operator==(const URL&, const URL&) = default;

private:
    explicit URL(std::string text) : text_(std::move(text)) {}
    std::string text_;
};

// Percent-encodes everything but the unreserved characters A-Z a-z 0-9 - . _ ~,
// so the text can stand as one query value.
std::string percentEncodeQueryValue(std::string_view text);

enum class URLRequestCachePolicy {
    UseProtocolCachePolicy = 0,
    ReloadIgnoringLocalCacheData = 1,
    ReturnCacheDataElseLoad = 2,
    ReturnCacheDataDontLoad = 3,
};

struct URLRequest {
    URLRequest(URL url, URLRequestCachePolicy cachePolicy, std::chrono::milliseconds timeoutInterval)
        : url(std::move(url)), cachePolicy(cachePolicy), timeoutInterval(timeoutInterval) {}
    URL url;
    URLRequestCachePolicy cachePolicy;
    // A load still unfinished after this long is stopped and counts as failed.
    std::chrono::milliseconds timeoutInterval;
};

}  // namespace platform
