// SPDX-License-Identifier: Apache-2.0
// Connections under abuse: clients that close, trickle or never speak, and more
// clients than the server keeps. Deadlines are shortened through the server's
// limits; every wait below ends on an event and only gives up after a long guard.

#include <glib.h>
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
using StudioTestKit::LoopbackConnection;
using StudioTestKit::serverSockets;

// Polls a condition that the server brings about on its own thread; the guard
// only bounds a failing run.
bool eventually(const std::function<bool()>& condition, std::chrono::seconds guard = 20s) {
  const auto end = std::chrono::steady_clock::now() + guard;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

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
  std::string opening;  // sent at once
  bool trickles;        // then one more header byte at a time, never finishing
  bool answered;        // the opening is a whole request that gets its page first
};

TEST(StudioConnections, SlowAndSilentClientsAreDroppedAtTheirDeadlines) {
  StudioServerLimits limits;
  limits.requestDeadline = 400ms;
  limits.idleDeadline = 800ms;
  StudioServerThread server(0, limits);
  const std::uint16_t port = server.port();
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";

  const std::vector<SlowClient> cases = {
      {"never sends a byte", "", false, false},
      {"half a request line", "GET /id", false, false},
      {"headers never ended", "GET /ide HTTP/1.1\r\n" + host, false, false},
      {"header trickled byte by byte", "GET /ide HTTP/1.1\r\n" + host + "X-Slow: ", true, false},
      {"idle after its answer", keepAliveRequest(port), false, true},
      {"half a second request", keepAliveRequest(port) + "GET /hal", false, true},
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

    bool closed = false;
    std::string received;
    if (c.trickles) {
      // Each byte would reset a deadline that counted from the last byte.
      for (int i = 0; i < 2000 && !closed; ++i) {
        closed = !slow.send("a") || slow.waitForClose(&received, 50);
      }
    } else {
      closed = slow.waitForClose(&received);
    }
    EXPECT_TRUE(closed) << "the server kept the connection open";
    EXPECT_EQ(received.find("HTTP/1.1 200"), std::string::npos) << "an unfinished request was answered";
  }
  EXPECT_TRUE(eventually([&] { return serverSockets(port) == 0; }));
}

TEST(StudioConnections, ConnectionCapDropsTheLongestWaitingAndServesNewcomers) {
  StudioServerThread server;  // the real cap of 256
  const std::uint16_t port = server.port();
  constexpr std::size_t cap = StudioServerLimits{}.maxConnections;

  // The oldest ones have had an answer and wait idle; the rest never speak.
  std::vector<std::unique_ptr<LoopbackConnection>> clients;
  for (int i = 0; i < 3; ++i) {
    clients.push_back(answeredConnection(port));
    ASSERT_TRUE(clients.back());
  }
  while (clients.size() < cap + 40) clients.push_back(std::make_unique<LoopbackConnection>(port));

  // Accepted in order, so by the time this page comes back every earlier
  // connection has been taken in and the cap enforced.
  EXPECT_EQ(fetch(port, "GET", "/ide").status, 200);
  EXPECT_LE(serverSockets(port), cap);

  // The idle, answered connections were the first to go...
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(clients[i]->waitForClose()) << "connection " << i;
  // ...and the newest silent one is still served on its own connection.
  ASSERT_TRUE(clients.back()->send(keepAliveRequest(port, "/halvane")));
  const auto late = clients.back()->readResponse();
  ASSERT_TRUE(late);
  EXPECT_EQ(late->status, 200);

  clients.clear();
  EXPECT_TRUE(eventually([&] { return serverSockets(port) == 0; }));
}

// With nobody accepting, a burst of connections must still complete their
// handshakes in the kernel's listen queue instead of being retried later.
TEST(StudioConnections, ListenQueueTakesABurstWhileTheServerIsBusy) {
  GMainContext* idleContext = g_main_context_new();  // never iterated: nothing is accepted
  g_main_context_push_thread_default(idleContext);
  {
    HalvaneStudio::StudioServer server;
    const std::uint16_t port = server.start(0);
    std::vector<std::unique_ptr<LoopbackConnection>> burst;
    for (int i = 0; i < 128; ++i) {
      ASSERT_NO_THROW(burst.push_back(std::make_unique<LoopbackConnection>(port))) << i;
    }
  }
  g_main_context_pop_thread_default(idleContext);
  g_main_context_unref(idleContext);
}

}  // namespace
