// SPDX-License-Identifier: Apache-2.0
#include "platform/diagnostics.h"

#include <glib.h>

#include <string>

namespace platform {

void logDiagnostic(std::string_view message) {
    // GLib's writers read MESSAGE as a NUL-terminated string.
    const std::string text(message);
    const GLogField fields[] = {
        {"GLIB_DOMAIN", diagnosticsLogDomain, -1},
        {"PRIORITY", "7", -1},
        {"MESSAGE", text.c_str(), -1},
    };
    g_log_structured_array(G_LOG_LEVEL_DEBUG, fields, G_N_ELEMENTS(fields));
}

}  // namespace platform
