// SPDX-License-Identifier: Apache-2.0
#pragma once
// The loopback studio server: serves the compiled-in pages on 127.0.0.1 only.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

typedef struct _SoupServer SoupServer;

namespace HalvaneStudio {

inline constexpr std::uint16_t defaultPort = 18788;

// How long a client may hold a connection, and how many it may hold. The
// defaults are for real use; tests shorten the deadlines.
struct StudioServerLimits {
  // A request must arrive whole this long after its first byte.
  std::chrono::milliseconds requestDeadline{10'000};
  // A connection with no request under way (fresh, or kept alive after an
  // answer) is closed after this long.
  std::chrono::milliseconds idleDeadline{30'000};
  // Connections open at once. Beyond it a newcomer waits in the listen queue
  // until the connection that has waited longest on its client, for at least
  // evictableAfter, is dropped for it; while every connection is busy, answers
  // close their connections instead of keeping them alive, so the slots rotate.
  std::size_t maxConnections = 256;
  std::chrono::milliseconds evictableAfter{250};
  // Connections the kernel completes and queues before we accept them: room for
  // a burst of hundreds while the server is at its cap or busy.
  int listenBacklog = 1024;
};

// Runs on the main context that is the thread default when start() is called;
// that context's loop must run for requests to be answered.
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
  struct Connections;  // every client connection, its phase and its deadline

  StudioServerLimits limits_;
  SoupServer* server_ = nullptr;
  std::shared_ptr<Connections> connections_;
  std::uint16_t port_ = 0;
  std::vector<std::string> addresses_;
};

// A StudioServer on a thread of its own with its own main context, for callers
// that block (tests, benchmarks). Construction returns once it listens.
class StudioServerThread {
 public:
  explicit StudioServerThread(std::uint16_t port = 0, StudioServerLimits limits = {});  // throws like start()
  ~StudioServerThread();
  StudioServerThread(const StudioServerThread&) = delete;
  StudioServerThread& operator=(const StudioServerThread&) = delete;

  std::uint16_t port() const;
  const std::vector<std::string>& listeningAddresses() const;

 private:
  struct Worker;
  std::unique_ptr<Worker> worker_;
};

}  // namespace HalvaneStudio
