// SPDX-License-Identifier: Apache-2.0
#pragma once
// Diagnostics of the app's own optional work (its studio helper, the web
// process's ends, resent loads). They go to GLib's structured log at debug
// level under one domain, so nothing is shown unless G_MESSAGES_DEBUG names
// the domain (or is "all"): failures of optional work stay silent by default.

#include <string_view>

namespace platform {

inline constexpr const char* diagnosticsLogDomain = "halvane-pocket-cell";

// One debug-level record in the diagnostics domain.
void logDiagnostic(std::string_view message);

}  // namespace platform
