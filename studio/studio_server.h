// SPDX-License-Identifier: Apache-2.0
#pragma once
// The loopback studio server: serves the compiled-in pages on 127.0.0.1 only.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct MHD_Daemon;

namespace HalvaneStudio {

inline constexpr std::uint16_t defaultPort = 18788;

// What a request may be, and how many connections a client may hold. The
// defaults are for real use; tests shorten the timeout.
struct StudioServerLimits {
  // A connection on which nothing arrives for this long is closed.
  std::chrono::seconds idleTimeout{10};
  // A request head (request line and headers) must be whole this long after its
  // connection opened or had its previous answer, however the client paces its
  // bytes; else the connection is closed. So a kept-alive connection idles at
  // most this long.
  std::chrono::milliseconds headDeadline{5000};
  // Connections waiting for a head at once. A newcomer beyond it closes the one
  // that has waited longest, so slow or silent clients never fill maxConnections
  // and a new client is served at once.
  std::size_t maxWaitingForHead = 512;
  // Connections open at once; beyond it newcomers wait in the listen queue.
  unsigned maxConnections = 1000;
  // Each connection's fixed buffer for its request line, headers and answer
  // head: a request that does not fit is refused by the library itself.
  std::size_t connectionMemory = 32 * 1024;
  // Requests that fit but are larger than these are refused with 414 and 431.
  std::size_t maxTarget = 8 * 1024;
  std::size_t maxHeaders = 16 * 1024;
  // A declared body above this gets 413 instead of 405; no body is ever read.
  std::size_t largeBody = 64 * 1024;
  int listenBacklog = 1024;
};

// Answers on a thread of its own from start() until stop().
class StudioServer {
 public:
  explicit StudioServer(StudioServerLimits limits = {});
  ~StudioServer();
  StudioServer(const StudioServer&) = delete;
  StudioServer& operator=(const StudioServer&) = delete;

  // Listens on 127.0.0.1:port (0 lets the system pick) and returns the port in
  // use. Throws std::runtime_error with a one-line reason when it cannot listen.
  std::uint16_t start(std::uint16_t port);
  void stop();

  std::uint16_t port() const { return port_; }
  // "address:port" of every listening socket, as the sockets report them.
  const std::vector<std::string>& listeningAddresses() const { return addresses_; }
  const StudioServerLimits& limits() const { return limits_; }

 private:
  StudioServerLimits limits_;
  MHD_Daemon* daemon_ = nullptr;
  void* context_ = nullptr;  // what the daemon's callbacks read; freed after the daemon
  int listenFd_ = -1;
  std::uint16_t port_ = 0;
  std::vector<std::string> addresses_;
};

// A StudioServer that listens from construction to destruction, for tests and
// benchmarks.
class StudioServerThread {
 public:
  explicit StudioServerThread(std::uint16_t port = 0, StudioServerLimits limits = {});  // throws like start()
  StudioServerThread(const StudioServerThread&) = delete;
  StudioServerThread& operator=(const StudioServerThread&) = delete;

  std::uint16_t port() const { return server_.port(); }
  const std::vector<std::string>& listeningAddresses() const { return server_.listeningAddresses(); }

 private:
  StudioServer server_;
};

}  // namespace HalvaneStudio
