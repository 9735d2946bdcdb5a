// SPDX-License-Identifier: Apache-2.0
#include "studio/acceptor.h"

#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace HalvaneStudio {

Acceptor::Acceptor(int listenFd, unsigned limit) : listenFd_(listenFd), limit_(limit) {}

Acceptor::~Acceptor() { stop(); }

void Acceptor::start(Hand hand) {
  hand_ = std::move(hand);
  thread_ = std::thread([this] { run(); });
  pthread_setname_np(thread_.native_handle(), "studio-accept");
}

void Acceptor::stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
  }
  room_.notify_all();
  // Wakes the thread's poll(); accept() fails from now on.
  ::shutdown(listenFd_, SHUT_RDWR);
  if (thread_.joinable()) thread_.join();
}

void Acceptor::closed() {
  std::lock_guard lock(mutex_);
  if (open_-- == limit_) room_.notify_one();
}

void Acceptor::run() {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      room_.wait(lock, [this] { return stopping_ || open_ < limit_; });
      if (stopping_) return;
    }
    pollfd listening{listenFd_, POLLIN, 0};
    if (::poll(&listening, 1, -1) < 0 && errno != EINTR) return;
    // Every connection waiting now, up to the limit.
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        if (open_ == limit_) break;
      }
      sockaddr_in address{};
      socklen_t length = sizeof address;
      const int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&address), &length,
                               SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
          // Out of descriptors or memory: the connection waits in the queue
          // until one closes, rather than the thread spinning on it.
          std::unique_lock lock(mutex_);
          room_.wait_for(lock, std::chrono::milliseconds(100), [this] { return stopping_; });
        }
        break;  // EAGAIN: none left; EINVAL: shut down
      }
      {
        std::lock_guard lock(mutex_);
        ++open_;
      }
      if (!hand_(fd, reinterpret_cast<sockaddr*>(&address), length)) closed();
    }
  }
}

}  // namespace HalvaneStudio
