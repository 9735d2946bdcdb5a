// SPDX-License-Identifier: Apache-2.0
// Any bytes, sent to the real studio server over a loopback socket and then
// half-closed, as a client that has said all it will: the library parses them
// and the server's handler answers whatever the library lets through. Whatever
// they hold, the server closes the connection at once (within 2 s, while its
// head deadline is 5 s and its idle timeout 10 s: the close answers the bytes,
// it is no timer), and what it sent first is whole HTTP/1.1 answers of known
// statuses, no head written twice and nothing after an answer that closes the
// connection. "{port}" in the input becomes the server's port, so that seeds
// can name its own host. Each run prints how many inputs were answered.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "fuzz_input.h"
#include "library_faults.h"
#include "raw_http.h"
#include "studio/studio_server.h"

namespace {

struct Tally {
  long inputs = 0;
  long answered = 0;
  long closedUnanswered = 0;
  long doubledByLibrary = 0;

  ~Tally() {
    std::fprintf(stderr,
                 "studio_socket: %ld inputs: %ld answered, %ld closed without an answer, %ld with the library's "
                 "doubled Content-Length refusal (libmicrohttpd %x)\n",
                 inputs, answered, closedUnanswered, doubledByLibrary, static_cast<unsigned>(MHD_VERSION));
  }
} tally;

std::uint16_t serverPort() {
  // Real limits: no timer of the server's may close a connection within a run.
  static HalvaneStudio::StudioServerThread server;
  return server.port();
}

std::string withPort(std::string_view input, std::uint16_t port) {
  std::string text(input);
  const std::string digits = std::to_string(port);
  for (std::size_t at = 0; (at = text.find("{port}", at)) != std::string::npos; at += digits.size()) {
    text.replace(at, 6, digits);
  }
  return text;
}

// Sends, half-closes and reads to the server's close; false when the server
// neither answered nor closed within the guard.
bool exchangeToClose(std::uint16_t port, const std::string& bytes, std::string& received) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  fuzz::require(fd >= 0, "a socket can be made");
  // Each input from another loopback address, 127.77.0.1 to 127.77.15.255: the
  // client ends first, so its port stays in TIME_WAIT for a minute, and tens of
  // thousands of inputs from 127.0.0.1 would use up the machine's ports there.
  static std::uint32_t sent = 0;
  sockaddr_in source{};
  source.sin_family = AF_INET;
  source.sin_addr.s_addr = htonl(0x7F4D0000u | (1 + sent++ % 0xFFF));
  const int one = 1;
  ::setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &one, sizeof one);
  fuzz::require(::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) == 0, "a loopback source address");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // libFuzzer's -timeout alarm interrupts blocking calls without restarting
  // them; an interrupted connect goes on by itself, and is waited for.
  int connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  if (connected != 0 && errno == EINTR) {
    pollfd p{fd, POLLOUT, 0};
    while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
    int error = 0;
    socklen_t length = sizeof error;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
    connected = error == 0 ? 0 : -1;
    errno = error;
  }
  if (connected != 0) std::fprintf(stderr, "connect: %s\n", std::strerror(errno));
  fuzz::require(connected == 0, "the server takes every new connection");
  // The server may refuse before it has read everything; the rest is then not sent.
  for (std::string_view rest = bytes; !rest.empty();) {
    const ssize_t n = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  ::shutdown(fd, SHUT_WR);
  const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  bool closed = false;
  char buffer[16384];
  while (!closed) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(guard - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n > 0) {
      received.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno == ECONNRESET) {
      closed = true;
    }
  }
  ::close(fd);
  return closed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint16_t port = serverPort();
  const std::string bytes = withPort(fuzz::bytes(data, size), port);
  std::string received;
  ++tally.inputs;
  fuzz::require(exchangeToClose(port, bytes, received), "the server answers or closes at once");
  if (received.empty()) {
    ++tally.closedUnanswered;
    return 0;
  }
  ++tally.answered;

  // A HEAD's answer has no body; where one may be among the requests, an
  // answer followed straight by a head or the close may be bodiless.
  const StudioTestKit::AnswerStream stream =
      StudioTestKit::splitAnswers(received, bytes.find("HEAD") != std::string::npos);
  if (!stream.fault.empty()) {
    const bool knownFault = StudioTestKit::libraryDoublesItsContentLengthRefusal &&
                            StudioTestKit::isDoubledContentLengthRefusal(
                                std::string_view(received).substr(stream.faultyAnswerAt));
    if (!knownFault) {
      std::fprintf(stderr, "%s\n", stream.fault.c_str());
      fuzz::broken("every answer is whole, once, and the last when it closes its connection");
    }
    ++tally.doubledByLibrary;
  }
  static const std::set<int> known = {100, 200, 400, 404, 405, 413, 414, 431, 505};
  for (const StudioTestKit::HttpResponse& answer : stream.answers) {
    if (!known.count(answer.status)) std::fprintf(stderr, "status %d\n", answer.status);
    fuzz::require(known.count(answer.status) == 1, "every status is one the server is known to give");
  }
  return 0;
}
