// SPDX-License-Identifier: Apache-2.0
#pragma once
// The connections that owe the server a request head. Each must deliver a whole
// head within a deadline of starting to wait for one (its opening, or the end of
// its previous answer), however it paces its bytes; and only so many may wait at
// once, the one that has waited longest making way for a newcomer. A connection
// that misses either is shut down (shutdown(2) on both directions), which its
// server sees as the client's end and closes at once.
//
// The server's threads report each connection's steps; a watchdog thread of its
// own cuts the late ones. Knows nothing of HTTP or of the server library.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

namespace HalvaneStudio {

class HeadDeadlines {
 public:
  struct Connection;  // one per open connection, from opened() to closed()

  HeadDeadlines(std::chrono::milliseconds deadline, std::size_t capacity);
  ~HeadDeadlines();
  HeadDeadlines(const HeadDeadlines&) = delete;
  HeadDeadlines& operator=(const HeadDeadlines&) = delete;

  // A new connection on socket fd starts waiting. When `capacity` were waiting
  // already, the oldest of them is cut.
  Connection* opened(int fd);
  // Its head is complete: it no longer owes one.
  void headArrived(Connection* connection);
  // Its answer is done and it may send another request: it waits again.
  void answered(Connection* connection);
  // Its socket is about to be closed; nothing touches fd afterwards.
  void closed(Connection* connection);

  // Connections cut so far, by the deadline and by the capacity.
  std::size_t cutAtDeadline() const;
  std::size_t cutForRoom() const;

 private:
  using Clock = std::chrono::steady_clock;

  void wait(Connection* connection, Clock::time_point now);
  void unlink(Connection* connection);
  void cut(Connection* connection);
  void watch();

  const std::chrono::milliseconds deadline_;
  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  // Waiting connections in the order they started to wait, which is also the
  // order of their deadlines: the watchdog only ever looks at the front.
  Connection* oldest_ = nullptr;
  Connection* newest_ = nullptr;
  std::size_t waiting_ = 0;
  std::size_t cutAtDeadline_ = 0;
  std::size_t cutForRoom_ = 0;
  bool stopping_ = false;
  std::thread watchdog_;
};

}  // namespace HalvaneStudio
