// SPDX-License-Identifier: Apache-2.0
#include "tests/support/page_server.h"

#include <libsoup/soup.h>

#include <algorithm>

namespace platform::testing {

// Answers HTTP requests from a table of paths and logs them for a test to inspect. Soup calls
// handle with the State as its data; it decodes the query, records the request, and lets routeFor
// pick the route that decides between a 404, a held request, a redirect and a body. PageServer's
// serve and hold change the table, so they affect only requests that arrive later. The State sits
// behind a unique_ptr, which keeps the pointer given to Soup valid until the destructor body has
// run.
struct PageServer::State {
    struct Route {
        Handler handler;  // none: held
    };

    SoupServer* server = nullptr;
    std::uint16_t port = 0;
    std::string error;
    std::map<std::string, Route> routes;
    std::vector<Request> requests;
    std::vector<SoupServerMessage*> held;

    // With "/a/" and "/a/b/" registered, "/a/b/c" is covered by both and gets "/a/b/", while "/a"
    // is covered by neither. The result points into routes and is null when nothing covers the
    // path.
    const Route* routeFor(const std::string& path) const {
        const Route* found = nullptr;
        std::size_t length = 0;
        for (const auto& [registered, route] : routes) {
            const bool covers = registered == path || (registered.ends_with('/') && path.starts_with(registered));
            // Two covering keys of equal length would be the same key, so >= differs from > only
            // in letting a zero-length key match.
            if (covers && registered.size() >= length) {
                found = &route;
                length = registered.size();
            }
        }
        return found;
    }

    static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
        auto* self = static_cast<State*>(data);
        Request request{path, {}};
        // Soup keeps the query as sent; GLib decodes it, '+' as a space as forms have it.
        if (const char* query = g_uri_get_query(soup_server_message_get_uri(message))) {
            // A null result leaves the query empty, and the request is still recorded and routed.
            // The table keeps one value per name, so a repeated field yields a single entry.
            if (GHashTable* fields = g_uri_parse_params(query, -1, "&", G_URI_PARAMS_WWW_FORM, nullptr)) {
                GHashTableIter it;
                gpointer name, value;
                g_hash_table_iter_init(&it, fields);
                while (g_hash_table_iter_next(&it, &name, &value))
                    request.query.emplace(static_cast<const char*>(name), static_cast<const char*>(value));
                g_hash_table_unref(fields);
            }
        }
        // Recorded before routing, so requests that end in a 404 or are held count too.
        self->requests.push_back(request);

        const Route* route = self->routeFor(request.path);
        if (!route) {
            soup_server_message_set_status(message, SOUP_STATUS_NOT_FOUND, nullptr);
            return;
        }
        if (!route->handler) {
            // Without the pause Soup would send a response as soon as this callback returns.
            soup_server_message_pause(message);
            self->held.push_back(message);
            return;
        }
        const Response response = route->handler(request);
        // A non-empty location takes precedence: the body and content type are then ignored.
        if (!response.location.empty()) {
            soup_server_message_set_redirect(message, response.status, response.location.c_str());
            return;
        }
        soup_server_message_set_status(message, response.status, nullptr);
        // The response is a local that dies on return, before Soup has sent it, hence the copy.
        // The explicit size lets a body contain NUL bytes.
        soup_server_message_set_response(message, response.contentType.c_str(), SOUP_MEMORY_COPY,
                                         response.body.data(), response.body.size());
    }
};

PageServer::Response PageServer::Response::page(std::string body, std::string contentType) {
    Response response;
    response.contentType = std::move(contentType);
    response.body = std::move(body);
    return response;
}

PageServer::Response PageServer::Response::redirect(int status, std::string location) {
    Response response;
    response.status = status;
    response.location = std::move(location);
    return response;
}

PageServer::PageServer(std::uint16_t port) : state_(std::make_unique<State>()) {
    state_->server = soup_server_new(nullptr, nullptr);
    // The null path makes this the handler for every path, leaving all routing to routeFor.
    soup_server_add_handler(state_->server, nullptr, State::handle, state_.get(), nullptr);
    GError* error = nullptr;
    if (!soup_server_listen_local(state_->server, port, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
        state_->error = std::string("cannot listen on 127.0.0.1:") + std::to_string(port) + ": " + error->message;
        g_error_free(error);
        return;
    }
    GSList* uris = soup_server_get_uris(state_->server);
    // Read back from the server because a requested port of 0 means the system chose one. It stays
    // 0 on failure, which is what listening() tests.
    state_->port = static_cast<std::uint16_t>(g_uri_get_port(static_cast<GUri*>(uris->data)));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

PageServer::~PageServer() {
    for (SoupServerMessage* message : state_->held) soup_server_message_unpause(message);
    soup_server_disconnect(state_->server);
    g_object_unref(state_->server);
}

bool PageServer::listening() const { return state_->port != 0; }
const std::string& PageServer::error() const { return state_->error; }
std::uint16_t PageServer::port() const { return state_->port; }
std::string PageServer::origin() const { return "http://127.0.0.1:" + std::to_string(state_->port); }
std::string PageServer::url(const std::string& path) const { return origin() + path; }

void PageServer::serve(const std::string& path, Handler handler) {
    state_->routes[path] = State::Route{std::move(handler)};
}

void PageServer::serve(const std::string& path, std::string body, std::string contentType) {
    // The lambda owns the text and copies it into each Response, so the page can be served
    // repeatedly.
    serve(path, [body = std::move(body), contentType = std::move(contentType)](const Request&) {
        return Response::page(body, contentType);
    });
}

// An empty Handler is the mark handle looks for; it also replaces any page served at this path
// before.
void PageServer::hold(const std::string& path) { state_->routes[path] = State::Route{}; }

const std::vector<PageServer::Request>& PageServer::requests() const { return state_->requests; }

// Compares the exact path, unlike routing: a request for "/a/b" is not counted under "/a/".
int PageServer::requestCount(const std::string& path) const {
    return static_cast<int>(std::count_if(state_->requests.begin(), state_->requests.end(),
                                          [&](const Request& request) { return request.path == path; }));
}

std::vector<std::string> PageServer::queryValues(const std::string& path, const std::string& name) const {
    std::vector<std::string> values;
    for (const Request& request : state_->requests) {
        if (request.path != path) continue;
        if (const auto field = request.query.find(name); field != request.query.end()) values.push_back(field->second);
    }
    return values;
}

}  // namespace platform::testing
