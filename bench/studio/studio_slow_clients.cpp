// SPDX-License-Identifier: Apache-2.0
// Slow and silent clients against a real halvane-studio process, and a normal
// request once a second while they run.
//
// drip: N connections each send one byte of a head that never ends, every 1 to
//   5 s (a random pause each time); a connection the server closes is opened
//   again at its next byte, as slowloris does. Reported: how long each lived
//   from its first byte to the server's close (goal: all within 10 s).
// idle: N connections that connect and send nothing, opened again 1 to 5 s
//   after the server closes them.
// Both report the normal requests' times from connect to the whole answer
// (goal: median of 9 within 1 s). Fixed seed; every connection goes to the
// server's loopback port only, and the run ends after --seconds.
//
//   studio_slow_clients [--mode drip|idle|both] [--clients 1100] [--seconds 30] [--binary PATH]

#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "raw_http.h"
#include "studio_process.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(fraction * values.size()))];
}

// The swarm of slow clients, on one epoll thread of its own.
class Swarm {
 public:
  Swarm(std::uint16_t port, int clients, bool drip) : port_(port), drip_(drip), clients_(clients) {
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
  }

  ~Swarm() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (Client& c : clients_) {
      if (c.fd >= 0) ::close(c.fd);
    }
    ::close(epoll_);
  }

  void start() {
    thread_ = std::thread([this] { run(); });
  }

  // Stops, and returns each closed connection's life in ms from its first byte
  // (drip) or its connection (idle) to the server's close; plus those still open.
  std::vector<double> finish(std::vector<double>& stillOpen) {
    stop_ = true;
    thread_.join();
    const Clock::time_point now = Clock::now();
    for (const Client& c : clients_) {
      if (c.fd >= 0 && c.connected && c.started) stillOpen.push_back(ms(now - c.since));
    }
    return lives_;
  }

  long opened() const { return opened_; }
  long connectErrors() const { return connectErrors_; }

 private:
  struct Client {
    int fd = -1;
    bool connected = false;
    bool started = false;     // the clock of its life runs
    std::size_t sent = 0;     // bytes of the head sent so far
    Clock::time_point since;  // first byte (drip) or connection (idle)
    Clock::time_point next;   // next byte, or next connection attempt
  };

  Clock::duration pause() {
    return std::chrono::milliseconds(std::uniform_int_distribution<int>(1000, 5000)(random_));
  }

  void open(std::size_t i) {
    Client& c = clients_[i];
    c = Client{};
    c.fd = StudioTestKit::startLoopbackConnect(port_);
    if (c.fd < 0) {
      ++connectErrors_;
      c.next = Clock::now() + pause();
      return;
    }
    epoll_event event{};
    event.events = EPOLLOUT | EPOLLIN | EPOLLRDHUP;
    event.data.u64 = i;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, c.fd, &event);
    ++opened_;
  }

  void closed(std::size_t i, Clock::time_point now) {
    Client& c = clients_[i];
    if (c.started) lives_.push_back(ms(now - c.since));
    ::close(c.fd);
    c = Client{};
    c.next = now + pause();
  }

  // One byte of a request line and a header that never ends.
  void sendByte(std::size_t i, Clock::time_point now) {
    static const std::string head = "GET /ide HTTP/1.1\r\nX-Slow: ";
    Client& c = clients_[i];
    const char byte = c.sent < head.size() ? head[c.sent] : 'a';
    if (::send(c.fd, &byte, 1, MSG_NOSIGNAL) != 1) {
      if (errno != EAGAIN) closed(i, now);
      return;
    }
    if (!c.started) {
      c.started = true;
      c.since = now;
    }
    ++c.sent;
    c.next = now + pause();
  }

  void run() {
    for (std::size_t i = 0; i < clients_.size(); ++i) open(i);
    epoll_event events[512];
    while (!stop_) {
      const int n = ::epoll_wait(epoll_, events, 512, 20);
      const Clock::time_point now = Clock::now();
      for (int e = 0; e < n; ++e) {
        const std::size_t i = events[e].data.u64;
        Client& c = clients_[i];
        if (c.fd < 0) continue;
        if (!c.connected && (events[e].events & EPOLLOUT)) {
          int error = 0;
          socklen_t length = sizeof error;
          ::getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &error, &length);
          if (error != 0) {
            ++connectErrors_;
            closed(i, now);
            continue;
          }
          c.connected = true;
          epoll_event event{};
          event.events = EPOLLIN | EPOLLRDHUP;
          event.data.u64 = i;
          ::epoll_ctl(epoll_, EPOLL_CTL_MOD, c.fd, &event);
          if (drip_) {
            sendByte(i, now);
          } else {
            c.started = true;
            c.since = now;
          }
          continue;
        }
        if (events[e].events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) {
          char buffer[4096];
          const ssize_t got = ::recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
          if (got == 0 || (got < 0 && errno != EAGAIN)) closed(i, now);
        }
      }
      for (std::size_t i = 0; i < clients_.size(); ++i) {
        Client& c = clients_[i];
        if (c.fd < 0 && now >= c.next) {
          open(i);
        } else if (drip_ && c.connected && now >= c.next) {
          sendByte(i, now);
        }
      }
    }
  }

  const std::uint16_t port_;
  const bool drip_;
  int epoll_ = -1;
  std::vector<Client> clients_;
  std::vector<double> lives_;
  std::mt19937 random_{24};
  std::atomic<bool> stop_{false};
  std::atomic<long> opened_{0};
  std::atomic<long> connectErrors_{0};
  std::thread thread_;
};

// A normal request on a fresh connection: ms from connect to its whole answer,
// or a negative value when none came (the test kit gives up after 3 s).
double probe(std::uint16_t port) {
  const Clock::time_point start = Clock::now();
  const StudioTestKit::HttpResponse r = StudioTestKit::fetch(port, "GET", "/ide");
  return r.status == 200 ? ms(Clock::now() - start) : -1;
}

bool run(const std::string& binary, bool drip, int clients, double seconds) {
  StudioProcess server(binary);
  if (server.port == 0) {
    std::fprintf(stderr, "studio_slow_clients: %s did not start\n", binary.c_str());
    return false;
  }
  const double idleMs = probe(server.port);
  Swarm swarm(server.port, clients, drip);
  swarm.start();
  const Clock::time_point start = Clock::now();
  const Clock::time_point end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  // Probes from the second 3 on, when every slow client has had its first try.
  std::vector<double> probes;
  std::this_thread::sleep_for(3s);
  while (Clock::now() < end) {
    const Clock::time_point next = Clock::now() + 1s;
    probes.push_back(probe(server.port));
    std::this_thread::sleep_until(next);
  }
  const std::size_t held = StudioTestKit::serverSockets(server.port, server.pid);
  std::vector<double> stillOpen;
  const std::vector<double> lives = swarm.finish(stillOpen);

  std::vector<double> answered;
  long unanswered = 0;
  for (double p : probes) {
    if (p < 0) ++unanswered; else answered.push_back(p);
  }
  // The median of the first 9, an unanswered probe counting as the slowest.
  std::vector<double> nine(probes.begin(), probes.begin() + std::min<std::size_t>(9, probes.size()));
  for (double& p : nine) {
    if (p < 0) p = 1e9;
  }
  const double median9 = percentile(nine, 0.5);
  const long over10 = std::count_if(lives.begin(), lives.end(), [](double l) { return l > 10000; }) +
                      std::count_if(stillOpen.begin(), stillOpen.end(), [](double l) { return l > 10000; });
  const double longest = std::max(lives.empty() ? 0 : *std::max_element(lives.begin(), lives.end()),
                                  stillOpen.empty() ? 0 : *std::max_element(stillOpen.begin(), stillOpen.end()));

  std::printf("%s: %d clients for %.0f s, %ld connections opened (%ld failed to connect); server held %zu at the end\n",
              drip ? "drip (one byte every 1-5 s)" : "idle (nothing sent)", clients, seconds, swarm.opened(),
              swarm.connectErrors(), held);
  std::printf("  closed by the server: %zu; life from %s to close: p50 %.0f ms, p99 %.0f ms, max %.0f ms "
              "(still open at the end: %zu); over 10 s: %ld\n",
              lives.size(), drip ? "first byte" : "connection", percentile(lives, 0.5), percentile(lives, 0.99),
              longest, stillOpen.size(), over10);
  char medianText[32] = "unanswered";
  if (median9 < 1e9) std::snprintf(medianText, sizeof medianText, "%.1f ms", median9);
  std::printf("  normal requests: %zu (%ld unanswered within 3 s); median of the first 9 %s, slowest answered %.1f ms; "
              "alone before the swarm %.1f ms\n",
              probes.size(), unanswered, medianText,
              answered.empty() ? 0 : *std::max_element(answered.begin(), answered.end()), idleMs);
  const bool closedInTime = !drip || over10 == 0;
  const bool served = probes.size() >= 9 && median9 <= 1000;
  std::printf("  goals: %sa normal request within 1 s (median of 9): %s\n",
              drip ? (closedInTime ? "every connection closed within 10 s of its first byte: met; "
                                   : "every connection closed within 10 s of its first byte: NOT met; ")
                   : "",
              served ? "met" : "NOT met");
  return closedInTime && served;
}

}  // namespace

int main(int argc, char** argv) {
  std::string binary = HALVANE_STUDIO_BINARY;
  std::string mode = "both";
  int clients = 0;
  double seconds = 30;
  bool usage = false;
  for (int i = 1; i < argc; i += 2) {
    const std::string arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (!value) {
      usage = true;
    } else if (arg == "--binary") {
      binary = value;
    } else if (arg == "--mode") {
      mode = value;
    } else if (arg == "--clients") {
      clients = std::atoi(value);
    } else if (arg == "--seconds") {
      seconds = std::atof(value);
    } else {
      usage = true;
    }
  }
  if (usage || (mode != "drip" && mode != "idle" && mode != "both") || seconds < 13) {
    std::fprintf(stderr, "usage: studio_slow_clients [--mode drip|idle|both] [--clients N] [--seconds S>=13] [--binary PATH]\n");
    return 2;
  }
  // The swarm needs a descriptor per client. (The server inherits the raised
  // limit but needs none of it: its connection cap keeps it under 1,024.)
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &files);

  bool met = true;
  if (mode != "idle") met = run(binary, true, clients ? clients : 1100, seconds) && met;
  if (mode != "drip") met = run(binary, false, clients ? clients : 1000, seconds) && met;
  return met ? 0 : 1;
}
