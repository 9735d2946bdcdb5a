// SPDX-License-Identifier: Apache-2.0
#pragma once
// A deliberately small HTTP/1.1 client over raw loopback sockets, so tests and
// benchmarks can send exactly the bytes they mean (including malformed ones).

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace StudioTestKit {

struct HttpResponse {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  std::string raw;

  std::string header(const std::string& lowerName) const;
};

// Splits a complete response (status line, headers, body as received).
std::optional<HttpResponse> parseResponse(const std::string& raw);

// Everything a connection received up to its close, split into whole answers,
// each framed by its Content-Length; fault says why it could not be, if so.
struct AnswerStream {
  std::vector<HttpResponse> answers;
  std::string fault;
  std::size_t faultyAnswerAt = 0;  // where the answer with the fault begins
};

// Faults: a head that does not parse or has no Content-Length, a body cut short,
// a head where a body belongs (the same answer's head written twice), and any
// byte after an answer that closes its connection. With bodilessAllowed (the
// requests held a HEAD) an answer followed at once by another head, or by the
// close, is taken as bodiless.
AnswerStream splitAnswers(std::string_view received, bool bodilessAllowed = false);

// Connects to 127.0.0.1:port, sends the bytes, optionally half-closes, and reads
// until the server closes or 3 s pass. Returns everything read ("" on drop).
std::string exchange(std::uint16_t port, std::string_view bytes, bool halfClose = false);

// "METHOD path HTTP/1.1" with the given Host (the server's own when empty) and
// Connection: close.
std::string requestText(std::string_view method, std::string_view target, std::uint16_t port,
                        std::string_view host = {});

// One request on a fresh connection; status 0 when nothing parseable came back.
HttpResponse fetch(std::uint16_t port, std::string_view method, std::string_view target,
                   std::string_view host = {});

// This process's (or another's, by pid) open TCP sockets on 127.0.0.1:port other
// than the listening one, whatever their state: the server side of every client
// connection it still holds, including ones its clients have closed.
std::size_t serverSockets(std::uint16_t port, int pid = 0);

// Polls a condition that the server brings about on its own thread; the guard
// only bounds a failing run.
bool eventually(const std::function<bool()>& condition, std::chrono::seconds guard = std::chrono::seconds(20));

// A non-blocking socket (TCP_NODELAY) whose connect to 127.0.0.1:port has begun,
// for clients that wait on many at once; -1 when no socket could be made.
// *failedAtOnce, when asked for: no socket, or the connect failed before it
// could be in progress.
int startLoopbackConnect(std::uint16_t port, bool* failedAtOnce = nullptr);

// A connection that stays open for several requests (keep-alive).
class LoopbackConnection {
 public:
  explicit LoopbackConnection(std::uint16_t port);  // throws std::runtime_error
  ~LoopbackConnection();
  LoopbackConnection(const LoopbackConnection&) = delete;
  LoopbackConnection& operator=(const LoopbackConnection&) = delete;

  bool send(std::string_view bytes);
  // Reads one response framed by Content-Length; nullopt on error or close.
  std::optional<HttpResponse> readResponse(bool expectBody = true);
  // Half-closes: the server reads end of stream, as when a client closes.
  void closeWrite();
  // Reads until the server closes or resets the connection (true), or until
  // timeoutMs pass or the read fails otherwise (false). received gets the bytes.
  bool waitForClose(std::string* received = nullptr, int timeoutMs = 20000);
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  std::string pending_;
};

}  // namespace StudioTestKit
