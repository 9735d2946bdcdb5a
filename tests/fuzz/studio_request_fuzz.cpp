// SPDX-License-Identifier: Apache-2.0
// The studio's answer to any request, through its routing interface: the
// method, path and Host header come from the input (separated by 0xFF, which
// no HTTP token or header holds), the port from its first two bytes. Whatever
// they hold, the status is a real HTTP status, only a GET or HEAD for this
// server's own host is answered with success, and a refused method says which
// ones are allowed.

#include "fuzz_input.h"
#include "studio/routes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const auto port = static_cast<std::uint16_t>(data[0] | data[1] << 8);
    const std::vector<std::string> pieces = fuzz::split(fuzz::bytes(data + 2, size - 2), '\xFF');
    const std::string method = pieces[0];
    const std::string path = pieces.size() > 1 ? pieces[1] : "/";
    std::optional<std::string_view> host;
    if (pieces.size() > 2) host = pieces[2];

    const HalvaneStudio::Reply reply = HalvaneStudio::answer(method, path, host, port);
    fuzz::require(reply.status >= 100 && reply.status <= 599, "the status is an HTTP status");
    if (reply.status >= 200 && reply.status < 300) {
        fuzz::require(method == "GET" || method == "HEAD", "only GET and HEAD succeed");
        fuzz::require(host && HalvaneStudio::isOwnHost(*host, port), "only this server's own host is answered");
        fuzz::require(!reply.contentType.empty(), "a page says what it is");
    }
    if (reply.status == 405) fuzz::require(reply.listsAllowedMethods, "a refused method lists the allowed ones");
    // Another server's name is never its own, whatever the port.
    fuzz::require(!HalvaneStudio::isOwnHost("evil.example:" + std::to_string(port), port), "other hosts are refused");
    return 0;
}
