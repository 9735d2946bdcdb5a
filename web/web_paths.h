// SPDX-License-Identifier: Apache-2.0
#pragma once
// Page paths of the loopback studio server, and the base they are appended to.

#include <cstdint>
#include <string>
#include <string_view>

// Plain HTTP on the IPv4 loopback; no trailing slash, every path starts with "/".
inline constexpr std::string_view loopbackBase = "http://127.0.0.1:18788";
// The port in loopbackBase, where the studio server listens.
inline constexpr std::uint16_t loopbackPort = 18788;

// The studio server's other name for its origin: the pane shows pages of either.
inline constexpr const char* studioLocalhostOrigin = "http://localhost:18788";

// The hologram tab shows the same page as the "study-65" study button.
inline constexpr std::string_view hologramPagePath = "/ide#study-65";

// "/ide#" + the study key, e.g. "/ide#weather-globe".
std::string studyPagePath(std::string_view study);

// "/halvane?scenario=" + the key as one percent-encoded query value. Every real
// key passes unchanged ("/halvane?scenario=sky-shield"); any other text can
// neither add a parameter or fragment nor make the address unparsable.
std::string studioPagePath(std::string_view scenario);
