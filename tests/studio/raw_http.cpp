// SPDX-License-Identifier: Apache-2.0
#include "raw_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cctype>
#include <thread>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace StudioTestKit {

namespace {

// Connects fd to 127.0.0.1:port with TCP_NODELAY; connect's own result.
int connectToLoopback(int fd, std::uint16_t port) {
  // Without this, Nagle's algorithm could hold back a small write until earlier bytes are
  // acknowledged.
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Nothing runs after connect, so errno is still its own when startLoopbackConnect looks at it.
  return ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
}

int connectLoopback(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // Three seconds for each blocking receive or send, so a silent server ends a read with an error
  // and does not hang the test.
  timeval timeout{3, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  if (connectToLoopback(fd, port) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A send may take only part of the bytes, so the rest is offered again until none is left.
// MSG_NOSIGNAL turns a write to a closed peer into a false result where SIGPIPE would end the
// process.
bool sendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// An absent field and an empty one both give an empty string. Names are stored in lower case, so
// the argument must be too.
std::string HttpResponse::header(const std::string& lowerName) const {
  const auto it = headers.find(lowerName);
  return it == headers.end() ? std::string() : it->second;
}

// Takes everything after the first blank line as the body, whatever Content-Length says;
// splitAnswers and readResponse set the body themselves.
std::optional<HttpResponse> parseResponse(const std::string& raw) {
  const std::size_t end = raw.find("\r\n\r\n");
  if (end == std::string::npos || raw.rfind("HTTP/1.", 0) != 0) return std::nullopt;
  HttpResponse response;
  response.raw = raw;
  response.body = raw.substr(end + 4);
  std::size_t line = raw.find("\r\n");
  const std::size_t space = raw.find(' ');
  if (space == std::string::npos || space > line) return std::nullopt;
  // For "HTTP/1.1 200 OK" the space is at 8 and atoi stops after 200. Text that is no number gives
  // 0, which splitAnswers rejects as below 100.
  response.status = std::atoi(raw.c_str() + space + 1);
  // line is the CRLF before the next field. The last field's CRLF is also the start of the blank
  // line, at end, so the loop stops there, or at once if there are no fields. A repeated name
  // keeps its last value.
  while (line < end) {
    const std::size_t start = line + 2;
    line = raw.find("\r\n", start);
    const std::string field = raw.substr(start, line - start);
    const std::size_t colon = field.find(':');
    if (colon == std::string::npos) continue;
    std::size_t value = colon + 1;
    while (value < field.size() && field[value] == ' ') ++value;
    response.headers[lower(field.substr(0, colon))] = field.substr(value);
  }
  return response;
}

// Cuts a connection's bytes into answers and stops at the first fault, keeping the answers before
// it. With bodilessAllowed, an answer may announce a length and send no body, as one to HEAD does.
AnswerStream splitAnswers(std::string_view received, bool bodilessAllowed) {
  AnswerStream stream;
  std::size_t at = 0;
  // at is captured by reference, so faultyAnswerAt is the start of the answer being read, while
  // the message names the byte where the trouble shows.
  auto fail = [&](const std::string& why, std::size_t where) {
    stream.fault = why + " at byte " + std::to_string(where);
    stream.faultyAnswerAt = at;
    return stream;
  };
  while (at < received.size()) {
    const std::size_t end = received.find("\r\n\r\n", at);
    if (end == std::string_view::npos) return fail("a head cut short", at);
    std::optional<HttpResponse> answer = parseResponse(std::string(received.substr(at, end + 4 - at)));
    if (!answer || answer->status < 100 || answer->status > 599) return fail("a head that does not parse", at);
    if (answer->status < 200) {  // an interim answer (100 Continue) has no body
      stream.answers.push_back(std::move(*answer));
      at = end + 4;
      continue;
    }
    const std::string length = answer->header("content-length");
    // At most nine digits, so stoul below cannot throw and the sum with bodyAt stays small.
    if (length.empty() || length.size() > 9 || length.find_first_not_of("0123456789") != std::string::npos) {
      return fail("no Content-Length", at);
    }
    const std::size_t bodyAt = end + 4;
    const std::string_view rest = received.substr(bodyAt);
    const bool headFollows = rest.rfind("HTTP/1.", 0) == 0;
    const std::size_t bodySize = std::stoul(length);
    std::size_t next = bodyAt + bodySize;
    // With Content-Length 5 and "HTTP/1.1 200" right after the blank line, the body counts as left
    // out and the next answer starts at bodyAt.
    if (bodilessAllowed && (rest.empty() || headFollows)) {
      next = bodyAt;
    } else if (headFollows && bodySize > 0) {
      return fail("a head where its body belongs", bodyAt);
    } else if (rest.size() < bodySize) {
      return fail("a body cut short", bodyAt);
    }
    answer->body = std::string(received.substr(bodyAt, next - bodyAt));
    // Read before the move below, which empties the headers.
    const bool closes = lower(answer->header("connection")) == "close";
    stream.answers.push_back(std::move(*answer));
    if (closes && next != received.size()) return fail("bytes after an answer that closes its connection", next);
    at = next;
  }
  return stream;
}

// Reads until the peer closes, an error occurs or the receive times out, and returns what came in
// each case. A request that leaves the connection open therefore costs the full timeout.
std::string exchange(std::uint16_t port, std::string_view bytes, bool halfClose) {
  const int fd = connectLoopback(port);
  if (fd < 0) return {};
  std::string received;
  if (sendAll(fd, bytes)) {
    if (halfClose) ::shutdown(fd, SHUT_WR);
    char buffer[16384];
    for (;;) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      received.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  return received;
}

std::string requestText(std::string_view method, std::string_view target, std::uint16_t port,
                        std::string_view host) {
  std::string text(method);
  text += ' ';
  text += target;
  text += " HTTP/1.1\r\nHost: ";
  text += host.empty() ? "127.0.0.1:" + std::to_string(port) : std::string(host);
  text += "\r\nConnection: close\r\n\r\n";
  return text;
}

HttpResponse fetch(std::uint16_t port, std::string_view method, std::string_view target,
                   std::string_view host) {
  const std::optional<HttpResponse> response =
      parseResponse(exchange(port, requestText(method, target, port, host)));
  return response ? *response : HttpResponse{};
}

// Counts descriptors of the process, not connections, so a duplicated one counts twice. A pid of 0
// or less means this process.
std::size_t serverSockets(std::uint16_t port, int pid) {
  // Socket inodes bound locally to the port, from the namespace's TCP table.
  std::set<std::string> inodes;
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // column titles
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    // The queue pair and the timer pair are each joined by a colon, so the inode is the tenth
    // word.
    fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >>
        inode;
    const std::size_t colon = local.find(':');
    if (colon == std::string::npos || state == "0A") continue;  // 0A: listening
    // The port is hexadecimal: "0100007F:1F90" is 8080. Inode 0 marks a socket that no process
    // holds any more, such as one in TIME_WAIT.
    if (std::stoul(local.substr(colon + 1), nullptr, 16) == port && inode != "0") inodes.insert(inode);
  }
  const std::string fdDir = "/proc/" + (pid > 0 ? std::to_string(pid) : std::string("self")) + "/fd";
  std::size_t count = 0;
  if (DIR* dir = ::opendir(fdDir.c_str())) {
    while (dirent* entry = ::readdir(dir)) {
      char target[128];
      const std::string path = fdDir + "/" + entry->d_name;
      const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
      // The entries "." and ".." are not links and drop out here.
      if (n <= 0) continue;
      const std::string link(target, static_cast<std::size_t>(n));
      // "socket:[12345]" has 14 characters; skipping 8 and taking 14 - 9 = 5 leaves "12345".
      if (link.rfind("socket:[", 0) == 0 && inodes.count(link.substr(8, link.size() - 9))) ++count;
    }
    ::closedir(dir);
  }
  return count;
}

LoopbackConnection::LoopbackConnection(std::uint16_t port) : fd_(connectLoopback(port)) {
  if (fd_ < 0) throw std::runtime_error("cannot connect to 127.0.0.1:" + std::to_string(port));
}

LoopbackConnection::~LoopbackConnection() { ::close(fd_); }

bool LoopbackConnection::send(std::string_view bytes) { return sendAll(fd_, bytes); }

void LoopbackConnection::closeWrite() { ::shutdown(fd_, SHUT_WR); }

// True once the peer has closed or reset the connection, false at the deadline or on another
// error. Bytes left over from readResponse are copied to received first but stay in pending_.
bool LoopbackConnection::waitForClose(std::string* received, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  if (received) *received = pending_;
  char buffer[16384];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    // Must not block: a plain recv could wait past the deadline if poll's readiness proved false.
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
      return errno == ECONNRESET;
    }
    if (received) received->append(buffer, static_cast<std::size_t>(n));
  }
}

// Takes exactly one answer off the stream; bytes beyond it stay in pending_ for the next call.
// Pass false for an answer to HEAD, whose Content-Length describes a body that never arrives.
std::optional<HttpResponse> LoopbackConnection::readResponse(bool expectBody) {
  char buffer[16384];
  std::size_t headEnd;
  while ((headEnd = pending_.find("\r\n\r\n")) == std::string::npos) {
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) return std::nullopt;
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
  std::optional<HttpResponse> head = parseResponse(pending_.substr(0, headEnd + 4));
  if (!head) return std::nullopt;
  // The leading "0" makes a missing length read as 0, where stoul would throw on an empty string;
  // "012" is still 12.
  const std::size_t length =
      expectBody ? static_cast<std::size_t>(std::stoul("0" + head->header("content-length"))) : 0;
  while (pending_.size() < headEnd + 4 + length) {
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) return std::nullopt;
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
  head->body = pending_.substr(headEnd + 4, length);
  head->raw = pending_.substr(0, headEnd + 4 + length);
  pending_.erase(0, headEnd + 4 + length);
  return head;
}

// The condition is tested at least once, even with a guard of zero.
bool eventually(const std::function<bool()>& condition, std::chrono::seconds guard) {
  const auto end = std::chrono::steady_clock::now() + guard;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

int startLoopbackConnect(std::uint16_t port, bool* failedAtOnce) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  // A non-blocking connect normally reports EINPROGRESS, so only other errors count as failure.
  // The descriptor is returned even then, and the caller must close it unless it is negative.
  const bool failed = fd < 0 || (connectToLoopback(fd, port) != 0 && errno != EINPROGRESS);
  if (failedAtOnce) *failedAtOnce = failed;
  return fd;
}

}  // namespace StudioTestKit
