// SPDX-License-Identifier: Apache-2.0
#pragma once
// What the studio answers to one request, decided from the method, the path and
// the Host header alone, so it can be reasoned about without a socket.

#include <cstdint>
#include <optional>
#include <string_view>

namespace HalvaneStudio {

// Only this origin's own script and style; nothing may frame the pages.
inline constexpr std::string_view contentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self'; "
    "connect-src 'self'; object-src 'none'; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'";

inline constexpr std::string_view allowedMethods = "GET, HEAD";

struct Reply {
  unsigned status = 200;
  std::string_view contentType;
  std::string_view body;
  bool listsAllowedMethods = false;  // a 405 carries an Allow header
};

// True for "127.0.0.1:<port>" and "localhost:<port>" (host part case-insensitive),
// and for the bare host when the port is the scheme default 80. Any other name is
// refused so that a page loaded from elsewhere cannot reach us by DNS rebinding.
bool isOwnHost(std::string_view host, std::uint16_t port);

// ASCII case-insensitive equality, as HTTP compares header names and tokens.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// host is the raw Host header value, absent when the request had none. target is
// the host[:port] that the request target names ("" when not known); an
// absolute-form target naming anyone else is refused like a foreign Host.
Reply answer(std::string_view method, std::string_view path,
             std::optional<std::string_view> host, std::uint16_t port,
             std::string_view target = {});

}  // namespace HalvaneStudio
