// SPDX-License-Identifier: Apache-2.0
#include "platform/diagnostics.h"

#include <glib.h>

namespace platform {

void logDiagnostic(std::string_view message) {
    const GLogField fields[] = {
        {"GLIB_DOMAIN", diagnosticsLogDomain, -1},
        {"PRIORITY", "7", -1},
        {"MESSAGE", message.data(), static_cast<gssize>(message.size())},
    };
    g_log_structured_array(G_LOG_LEVEL_DEBUG, fields, G_N_ELEMENTS(fields));
}

}  // namespace platform
