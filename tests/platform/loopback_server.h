// SPDX-License-Identifier: Apache-2.0
#pragma once
// Binds a test's SoupServer to 127.0.0.1 on a port the system chooses.

#include <gtest/gtest.h>
#include <libsoup/soup.h>

namespace platform::test {

// The port listened on, or 0 after a test failure saying why.
inline int listenOnLoopback(SoupServer* server) {
    GError* error = nullptr;
    if (!soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
        ADD_FAILURE() << "cannot listen: " << error->message;
        g_error_free(error);
        return 0;
    }
    GSList* uris = soup_server_get_uris(server);
    const int port = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    return port;
}

}  // namespace platform::test
