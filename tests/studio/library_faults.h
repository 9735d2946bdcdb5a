// SPDX-License-Identifier: Apache-2.0
#pragma once
// Faults of the HTTP library under the studio server that no caller of it can
// mend, so the tests that meet them know them by version, in this one place.

#include <microhttpd.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace StudioTestKit {

// libmicrohttpd 0.9.75 (Debian 12) writes the head of its own refusal of a
// Content-Length it cannot read (400, or 413 for too many digits) twice, then
// the body once: parse_connection_headers() queues the refusal and builds its
// head, and MHD_connection_handle_idle() then overwrites the connection's state
// with HEADERS_PROCESSED, so the head is built again. No callback runs in
// between, so the server cannot stop it. The client still gets a 400 or 413
// with Connection: close; nothing it sent is taken as a request.
inline constexpr bool libraryDoublesItsContentLengthRefusal = MHD_VERSION == 0x00097500;

// A head without its Date line, which may differ between two heads written a
// second apart.
inline std::string withoutDate(std::string_view head) {
  std::string text(head);
  const std::size_t date = text.find("\r\nDate: ");
  if (date != std::string::npos) text.erase(date, text.find("\r\n", date + 2) - date);
  return text;
}

// That fault's exact bytes: one head twice, then the body its Content-Length
// gives (none for a HEAD), and the close.
inline bool isDoubledContentLengthRefusal(std::string_view received) {
  if (received.rfind("HTTP/1.1 400 ", 0) != 0 && received.rfind("HTTP/1.1 413 ", 0) != 0) return false;
  const std::size_t end = received.find("\r\n\r\n");
  if (end == std::string_view::npos) return false;
  const std::string_view head = received.substr(0, end + 4);
  const std::size_t length = head.find("\r\nContent-Length: ");
  if (length == std::string_view::npos || head.find("\r\nConnection: close\r\n") == std::string_view::npos) return false;
  std::size_t bodySize = 0;
  for (std::size_t i = length + 18; i < head.size() && head[i] >= '0' && head[i] <= '9'; ++i) {
    bodySize = bodySize * 10 + static_cast<std::size_t>(head[i] - '0');
  }
  // A HEAD request gets the heads without the body.
  const std::size_t rest = received.size() - std::min(received.size(), 2 * head.size());
  return (rest == bodySize || rest == 0) && received.size() >= 2 * head.size() &&
         withoutDate(received.substr(head.size(), head.size())) == withoutDate(head);
}

}  // namespace StudioTestKit
