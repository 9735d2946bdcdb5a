// SPDX-License-Identifier: Apache-2.0
#pragma once
// The studio's pages, script and style sheet, compiled into the binary. Requests
// are matched against this fixed table only, so no request path ever reaches the
// file system.

#include <optional>
#include <string_view>

namespace HalvaneStudio {

struct Asset {
  std::string_view path;         // exact request path, e.g. "/ide"
  std::string_view contentType;  // full Content-Type value with charset
  std::string_view body;
};

// The asset served at exactly this path, if any (no normalisation, no prefixes).
std::optional<Asset> findAsset(std::string_view path);

// The shared page script; tests run its pure part outside a browser.
std::string_view studioScript();

}  // namespace HalvaneStudio
