// SPDX-License-Identifier: Apache-2.0
#include "studio/routes.h"

#include <string>

#include "studio/assets.h"

namespace HalvaneStudio {

namespace {

constexpr std::string_view plain = "text/plain; charset=utf-8";

}  // namespace

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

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
