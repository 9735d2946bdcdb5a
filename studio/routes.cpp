// SPDX-License-Identifier: Apache-2.0
#include "studio/routes.h"

#include <algorithm>
#include <locale>
#include <string>

#include "studio/assets.h"

namespace HalvaneStudio {

namespace {

// Picks the status and body for a request by a chain of checks in which the first failure wins:
// host names, then path, then method. A foreign host thus gets 400 whatever it asks for, and a
// POST to an unknown path gets 404, not 405.
constexpr std::string_view plain = "text/plain; charset=utf-8";

}  // namespace

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  // The classic locale folds A-Z alone, whatever locale the process was given.
  static const auto& ctype = std::use_facet<std::ctype<char>>(std::locale::classic());
  // Views of different lengths compare unequal.
  return std::ranges::equal(a, b, [](char x, char y) { return ctype.tolower(x) == ctype.tolower(y); });
}

// The port is compared as text: on port 8080, "localhost:8080" splits into "localhost" and "8080"
// and passes, while "localhost:08080" is refused.
bool isOwnHost(std::string_view host, std::uint16_t port) {
  std::string_view name = host;
  const std::size_t colon = host.rfind(':');
  if (colon != std::string_view::npos) {
    if (host.substr(colon + 1) != std::to_string(port)) return false;
    name = host.substr(0, colon);
  } else if (port != 80) {
    return false;
  }
  return name == "127.0.0.1" || equalsIgnoringCase(name, "localhost");
}

Reply answer(std::string_view method, std::string_view path,
             std::optional<std::string_view> host, std::uint16_t port, std::string_view target) {
  if (!host || !isOwnHost(*host, port) || (!target.empty() && !isOwnHost(target, port))) {
    return {400, plain, "bad request: unknown host\n"};
  }
  const std::optional<Asset> asset = findAsset(path);
  if (!asset) return {404, plain, "not found\n"};
  if (method != "GET" && method != "HEAD") return {405, plain, "method not allowed\n", true};
  return {200, asset->contentType, asset->body};
}

}  // namespace HalvaneStudio
