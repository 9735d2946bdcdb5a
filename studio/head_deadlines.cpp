// SPDX-License-Identifier: Apache-2.0
#include "studio/head_deadlines.h"

#include <pthread.h>
#include <sys/socket.h>

#include <algorithm>

namespace HalvaneStudio {

// Keeps the connections that owe a head in a doubly linked list, in the order they began waiting,
// and shuts down the ones at its front. Opening or answering appends a record, an arrived head or
// a cut unlinks it, and closing frees it. One mutex guards the list, the counters and the stop
// flag. A cut record stays allocated, marked so that it never waits again, until closed() deletes
// it.
struct HeadDeadlines::Connection {
  explicit Connection(int socket) : fd(socket) {}

  const int fd;
  bool waiting = false;
  bool cut = false;
  Clock::time_point since;
  Connection* previous = nullptr;
  Connection* next = nullptr;
};

// A capacity of 0 becomes 1, so whenever opened() finds the list full there is an oldest_ to cut.
HeadDeadlines::HeadDeadlines(std::chrono::milliseconds deadline, std::size_t capacity)
    : deadline_(deadline), capacity_(std::max<std::size_t>(capacity, 1)) {
  watchdog_ = std::thread([this] { watch(); });
  pthread_setname_np(watchdog_.native_handle(), "studio-deadline");
}

HeadDeadlines::~HeadDeadlines() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  watchdog_.join();
  while (oldest_) closed(oldest_);
}

HeadDeadlines::Connection* HeadDeadlines::opened(int fd) {
  auto* connection = new Connection(fd);
  const Clock::time_point now = Clock::now();
  std::lock_guard lock(mutex_);
  // A loop, since answered() appends without checking capacity_, so more than one may have to go.
  while (waiting_ >= capacity_) {
    ++cutForRoom_;
    cut(oldest_);
  }
  wait(connection, now);
  return connection;
}

void HeadDeadlines::headArrived(Connection* connection) {
  std::lock_guard lock(mutex_);
  if (connection->waiting) unlink(connection);
}

void HeadDeadlines::answered(Connection* connection) {
  const Clock::time_point now = Clock::now();
  std::lock_guard lock(mutex_);
  // Linking a waiting connection twice would corrupt the list; one already cut must not be cut and
  // counted again.
  if (!connection->waiting && !connection->cut) wait(connection, now);
}

void HeadDeadlines::closed(Connection* connection) {
  {
    std::lock_guard lock(mutex_);
    if (connection->waiting) unlink(connection);
  }
  delete connection;
}

std::size_t HeadDeadlines::cutAtDeadline() const {
  std::lock_guard lock(mutex_);
  return cutAtDeadline_;
}

std::size_t HeadDeadlines::cutForRoom() const {
  std::lock_guard lock(mutex_);
  return cutForRoom_;
}

void HeadDeadlines::wait(Connection* connection, Clock::time_point now) {
  connection->waiting = true;
  connection->since = now;
  connection->previous = newest_;
  connection->next = nullptr;
  (newest_ ? newest_->next : oldest_) = connection;
  newest_ = connection;
  ++waiting_;
}

void HeadDeadlines::unlink(Connection* connection) {
  (connection->previous ? connection->previous->next : oldest_) = connection->next;
  (connection->next ? connection->next->previous : newest_) = connection->previous;
  connection->previous = connection->next = nullptr;
  connection->waiting = false;
  --waiting_;
}

// The server closes the socket only after closed(), which waits for this lock,
// so fd still names this connection here.
void HeadDeadlines::cut(Connection* connection) {
  unlink(connection);
  connection->cut = true;
  ::shutdown(connection->fd, SHUT_RDWR);
}

void HeadDeadlines::watch() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    const Clock::time_point now = Clock::now();
    // With a 10 s deadline, a wait begun at 3 s is cut at 13 s; the comparison includes that exact
    // moment, since the sleep below ends on it.
    while (oldest_ && oldest_->since + deadline_ <= now) {
      ++cutAtDeadline_;
      cut(oldest_);
    }
    // A connection that starts waiting from now on is due no earlier than a
    // whole deadline away, so sleeping that long misses none of them and no
    // server thread ever has to wake the watchdog.
    const Clock::time_point until = oldest_ ? oldest_->since + deadline_ : now + deadline_;
    // Releases mutex_ while asleep. If the front connection has left meanwhile, the next pass
    // finds nothing due and sleeps again.
    wake_.wait_until(lock, until, [this] { return stopping_; });
  }
}

}  // namespace HalvaneStudio
