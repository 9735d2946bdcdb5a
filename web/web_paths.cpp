// SPDX-License-Identifier: Apache-2.0
#include "web/web_paths.h"

#include "platform/url.h"

std::string studyPagePath(std::string_view study) {
    // The key goes in unescaped; as a fragment it is not sent in the HTTP request.
    return "/ide#" + std::string(study);
}

std::string studioPagePath(std::string_view scenario) {
    // A key "a&b" becomes "a%26b", still one value.
    return "/halvane?scenario=" + platform::percentEncodeQueryValue(scenario);
}
