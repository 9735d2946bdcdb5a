// SPDX-License-Identifier: Apache-2.0
#pragma once
// Takes new connections off a listening socket on a thread of its own, all that
// are waiting each time, and hands each one over, keeping at most `limit` open
// at once; beyond that they wait in the kernel's listen queue until one closes.
//
// The studio's HTTP library accepts one connection per turn of its poll loop,
// and a turn over hundreds of busy connections is long: under a burst of
// hundreds, the last waited seconds to be let in. Knows nothing of HTTP.

#include <sys/socket.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace HalvaneStudio {

class Acceptor {
 public:
  // Takes ownership of the accepted socket; false when it could not (the socket
  // is then closed by whoever refused it, and counts as closed).
  using Hand = std::function<bool(int fd, const sockaddr* address, socklen_t length)>;

  // listenFd must be non-blocking and stays the caller's.
  Acceptor(int listenFd, unsigned limit);
  ~Acceptor();
  Acceptor(const Acceptor&) = delete;
  Acceptor& operator=(const Acceptor&) = delete;

  void start(Hand hand);
  // Stops taking connections; those handed over stay where they are. It shuts
  // the listening socket down, so nothing more completes on it.
  void stop();
  // A connection that was handed over has closed.
  void closed();

 private:
  void run();

  const int listenFd_;
  const unsigned limit_;
  Hand hand_;
  std::mutex mutex_;
  std::condition_variable room_;
  unsigned open_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace HalvaneStudio
