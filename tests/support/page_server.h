// SPDX-License-Identifier: Apache-2.0
#pragma once
// A loopback HTTP server for tests that load pages. It answers on the GLib main
// loop the tests already run (runUntil and friends), with the pages a test
// registers per path, and records every request it saw.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform::testing {

class PageServer {
public:
    struct Request {
        std::string path;  // as the client sent it, without the query
        // Its fields, decoded as a form's; none when it is not a form's ("?a=1&b" is not).
        std::map<std::string, std::string> query;
    };
    struct Response {
        int status = 200;
        std::string contentType = "text/html";
        std::string body;
        std::string location;  // where a redirect status sends the client

        static Response page(std::string body, std::string contentType = "text/html");
        static Response redirect(int status, std::string location);
    };
    using Handler = std::function<Response(const Request&)>;

    // Listens on 127.0.0.1 at port, or at one the system picks when 0.
    explicit PageServer(std::uint16_t port = 0);
    ~PageServer();
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    // False, with the reason in error(), when the port could not be had.
    bool listening() const;
    const std::string& error() const;
    std::uint16_t port() const;
    std::string origin() const;  // http://127.0.0.1:port
    std::string url(const std::string& path) const;

    // What requests for path get from now on. A path ending in '/' also covers
    // every path under it; the longest registered path that covers a request
    // answers it, and a request nothing covers gets 404.
    void serve(const std::string& path, Handler handler);
    void serve(const std::string& path, std::string body, std::string contentType = "text/html");
    // Requests for path are taken and never answered while the server runs.
    void hold(const std::string& path);

    const std::vector<Request>& requests() const;
    int requestCount(const std::string& path) const;
    // The query field name of each request for path that had one, in order.
    std::vector<std::string> queryValues(const std::string& path, const std::string& name) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace platform::testing
