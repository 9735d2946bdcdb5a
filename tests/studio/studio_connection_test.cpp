// SPDX-License-Identifier: Apache-2.0
// Connections under abuse: clients that close or never speak, and more clients
// than the server keeps. The idle timeout is shortened through the server's
// limits; every wait below ends on an event and only gives up after a long guard.

#include <poll.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "raw_http.h"
#include "studio/studio_server.h"

namespace {

using namespace std::chrono_literals;
using HalvaneStudio::StudioServerLimits;
using HalvaneStudio::StudioServerThread;
using StudioTestKit::fetch;
using StudioTestKit::eventually;
using StudioTestKit::LoopbackConnection;
using StudioTestKit::serverSockets;

std::string keepAliveRequest(std::uint16_t port, const char* path = "/ide") {
  return std::string("GET ") + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\n\r\n";
}

// A kept-alive connection that has had one answer.
std::unique_ptr<LoopbackConnection> answeredConnection(std::uint16_t port) {
  auto connection = std::make_unique<LoopbackConnection>(port);
  if (!connection->send(keepAliveRequest(port))) return nullptr;
  const auto response = connection->readResponse();
  if (!response || response->status != 200) return nullptr;
  return connection;
}

TEST(StudioConnections, SocketsClosedByClientsAreClosedByTheServer) {
  StudioServerThread server;  // real deadlines: nothing here may close on a timer
  const std::uint16_t port = server.port();
  ASSERT_EQ(serverSockets(port), 0u);

  std::vector<std::unique_ptr<LoopbackConnection>> clients;
  for (int i = 0; i < 10; ++i) {
    clients.push_back(answeredConnection(port));
    ASSERT_TRUE(clients.back()) << "connection " << i;
  }
  EXPECT_EQ(serverSockets(port), 10u);

  // Closed after their answers, like a browser or curl leaving.
  clients.resize(4);
  EXPECT_TRUE(eventually([&] { return serverSockets(port) == 4; }))
      << serverSockets(port) << " server sockets for 4 clients";
  EXPECT_EQ(fetch(port, "GET", "/halvane").status, 200);

  // A half-close is seen as the client's end too, and the server closes its side.
  clients[0]->closeWrite();
  EXPECT_TRUE(clients[0]->waitForClose());

  clients.clear();
  EXPECT_TRUE(eventually([&] { return serverSockets(port) == 0; }))
      << serverSockets(port) << " server sockets left after every client closed";
}

struct SlowClient {
  const char* name;
  std::string opening;  // sent at once, and then nothing
  bool answered;        // the opening is a whole request that gets its page first
};

TEST(StudioConnections, SilentClientsAreDroppedAtTheIdleTimeout) {
  StudioServerLimits limits;
  limits.idleTimeout = 1s;
  StudioServerThread server(0, limits);
  const std::uint16_t port = server.port();
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";

  const std::vector<SlowClient> cases = {
      {"never sends a byte", "", false},
      {"half a request line", "GET /id", false},
      {"headers never ended", "GET /ide HTTP/1.1\r\n" + host, false},
      {"idle after its answer", keepAliveRequest(port), true},
      {"half a second request", keepAliveRequest(port) + "GET /hal", true},
  };
  for (const SlowClient& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackConnection slow(port);
    ASSERT_TRUE(c.opening.empty() || slow.send(c.opening));
    if (c.answered) {
      const auto first = slow.readResponse();
      ASSERT_TRUE(first);
      EXPECT_EQ(first->status, 200);
    }
    // A normal client is served while the slow one holds its connection.
    EXPECT_EQ(fetch(port, "GET", "/ide").status, 200);

    std::string received;
    EXPECT_TRUE(slow.waitForClose(&received)) << "the server kept the connection open";
    EXPECT_EQ(received.find("HTTP/1.1 200"), std::string::npos) << "an unfinished request was answered";
  }
  EXPECT_TRUE(eventually([&] { return serverSockets(port) == 0; }));
}

// Sends a byte every 50 ms, never ending the head, until the server closes the
// connection; returns whether it did before the guard, and what it sent back.
bool dripUntilClosed(LoopbackConnection& slow, std::string& received) {
  const auto guard = std::chrono::steady_clock::now() + 20s;
  std::string got;
  while (std::chrono::steady_clock::now() < guard) {
    if (slow.waitForClose(&got, 50)) {
      received += got;
      return true;
    }
    received += got;
    if (!slow.send("a")) return slow.waitForClose(&got, 1000);
  }
  return false;
}

TEST(StudioConnections, AHeadNotWholeByTheDeadlineIsClosedHoweverItsBytesArePaced) {
  StudioServerLimits limits;
  limits.idleTimeout = 600s;  // a byte every 50 ms would keep the idle timeout away for ever
  limits.headDeadline = 1s;
  StudioServerThread server(0, limits);
  const std::uint16_t port = server.port();
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";

  const std::vector<SlowClient> cases = {
      {"drips its request line", "G", false},
      {"drips a header after its request line", "GET /ide HTTP/1.1\r\n" + host + "X-Slow: ", false},
      {"drips its second request after an answer", keepAliveRequest(port) + "GET /halvane HTTP/1.1\r\nX-Slow: ",
       true},
  };
  for (const SlowClient& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackConnection slow(port);
    ASSERT_TRUE(slow.send(c.opening));
    if (c.answered) {
      const auto first = slow.readResponse();
      ASSERT_TRUE(first);
      EXPECT_EQ(first->status, 200);
    }
    // A normal client is served at once while the slow one drips.
    EXPECT_EQ(fetch(port, "GET", "/ide").status, 200);

    std::string received;
    EXPECT_TRUE(dripUntilClosed(slow, received)) << "the server kept a dripping connection open";
    EXPECT_EQ(received.find("HTTP/1.1"), std::string::npos) << "an unfinished request was answered";
  }
  EXPECT_TRUE(eventually([&] { return serverSockets(port) == 0; }));
}

bool closedByServer(const LoopbackConnection& connection) {
  pollfd p{connection.fd(), POLLIN | POLLRDHUP, 0};
  return ::poll(&p, 1, 0) == 1;
}

TEST(StudioConnections, ANewcomerClosesTheConnectionThatHasWaitedLongestForAHead) {
  StudioServerLimits limits;
  limits.idleTimeout = 600s;
  limits.headDeadline = 600s;
  limits.maxWaitingForHead = 4;
  StudioServerThread server(0, limits);
  const std::uint16_t port = server.port();

  // Accepted in the order they connect: silent ones, and one idle after its answer.
  std::vector<std::unique_ptr<LoopbackConnection>> waiting;
  for (int i = 0; i < 3; ++i) waiting.push_back(std::make_unique<LoopbackConnection>(port));
  waiting.push_back(answeredConnection(port));
  ASSERT_TRUE(waiting.back());

  // Newcomers that stay, idle after their answers, so each one finds the server
  // full. Each is served at once, and the connection it cut is closed by the
  // time it has its answer; the others are untouched.
  std::vector<std::unique_ptr<LoopbackConnection>> newcomers;
  for (std::size_t n = 0; n < waiting.size(); ++n) {
    SCOPED_TRACE("newcomer " + std::to_string(n));
    newcomers.push_back(answeredConnection(port));
    ASSERT_TRUE(newcomers.back());
    for (std::size_t i = 0; i < waiting.size(); ++i) {
      EXPECT_EQ(closedByServer(*waiting[i]), i <= n) << "connection " << i;
    }
  }
  EXPECT_TRUE(waiting.front()->waitForClose());
  waiting.clear();
  newcomers.clear();
  EXPECT_TRUE(eventually([&] { return serverSockets(port) == 0; }));
}

TEST(StudioConnections, NewcomersBeyondTheCapWaitInTheQueueForAFreeSlot) {
  StudioServerLimits limits;
  limits.maxConnections = 8;
  limits.idleTimeout = 600s;  // only a client's close frees a slot here
  StudioServerThread server(0, limits);
  const std::uint16_t port = server.port();

  std::vector<std::unique_ptr<LoopbackConnection>> held;
  for (std::size_t i = 0; i < limits.maxConnections; ++i) {
    held.push_back(answeredConnection(port));
    ASSERT_TRUE(held.back()) << "connection " << i;
  }
  // Beyond the cap a connection completes in the kernel's queue and its
  // request waits there; a burst of them all complete.
  auto newcomer = std::make_unique<LoopbackConnection>(port);
  ASSERT_TRUE(newcomer->send(keepAliveRequest(port, "/halvane")));
  std::vector<std::unique_ptr<LoopbackConnection>> burst;
  for (int i = 0; i < 128; ++i) {
    ASSERT_NO_THROW(burst.push_back(std::make_unique<LoopbackConnection>(port))) << i;
  }
  EXPECT_EQ(serverSockets(port), limits.maxConnections);

  held.erase(held.begin());
  const auto late = newcomer->readResponse();
  ASSERT_TRUE(late);
  EXPECT_EQ(late->status, 200);
  EXPECT_LE(serverSockets(port), limits.maxConnections);

  // Queued connections that their clients gave up on are taken and closed too.
  newcomer.reset();
  held.clear();
  burst.clear();
  EXPECT_TRUE(eventually([&] { return serverSockets(port) == 0; }));
}

}  // namespace
