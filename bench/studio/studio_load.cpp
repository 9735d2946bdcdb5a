// SPDX-License-Identifier: Apache-2.0
// Load on a real halvane-studio process: requests per second and latency at 10,
// 100 and 500 concurrent keep-alive connections, the server's open sockets after
// each level, and its resident memory before and after; the same load on nginx
// serving the same pages with the same headers (one worker, another loopback
// port) when Debian's nginx is installed; then the server's memory after 100,000
// connections that their clients end (by FIN and by RST) and under four 256 MB
// request bodies. A load generator of its own (epoll, one thread).
// With --wrk PAIRS it runs Debian's wrk instead (`wrk -t2 -cN -dS --latency`,
// GET /ide) on the server and on nginx in turn, PAIRS times at each level, and
// reports the medians of p99 and requests per second.
//
//   studio_load [--seconds S] [--levels 10,100,500] [--binary PATH] [--churn N] [--wrk PAIRS]

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <atomic>
#include <thread>
#include <vector>

#include "raw_http.h"
#include "studio_process.h"
#include "studio/assets.h"
#include "studio/routes.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Measured from a client's sentAt, which for a first request includes the wait for its connection.
// It also bounds how long run() goes on after its end time for answers still in flight.
constexpr auto requestTimeout = 5s;

// Reads the VmRSS line of /proc/PID/status. The prefix is six characters long; atol skips the
// blanks after it and stops at the unit, so "VmRSS:   9000 kB" gives 9000. Without such a line, or
// without the file, the result is -1.
long residentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// User plus system CPU time the process has used, in microseconds.
double cpuMicroseconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The second field is the program's name in parentheses and may itself hold spaces or
  // parentheses, so counting starts behind the last ')'. Skipping that and one blank puts the
  // stream at field 3, which is why the loop below starts at 3; utime is field 14 and stime field
  // 15.
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  unsigned long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoul(field);
    if (i == 15) stime = std::stoul(field);
  }
  // Both times are in clock ticks. With 100 ticks per second, 250 user and 50 system ticks make
  // 3,000,000 microseconds.
  return (utime + stime) * 1e6 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

struct Results {
  // One entry for each whole answer, whatever its status, so an answer other than 200 counts here
  // and in failed as well.
  std::vector<std::uint32_t> latenciesUs;
  long failed = 0;    // an error status, or the connection broke mid-answer
  long timedOut = 0;  // no whole answer within requestTimeout
  long retried = 0;   // the server closed an idle kept-alive connection; sent again
  long rotated = 0;   // answers that closed their connection (server at its cap)
  long connectErrors = 0;
};

// A closed-loop load on one thread: each client has at most one request out, and its next one goes
// out from handle() as soon as the answer is complete. The constructor starts the connects, run()
// waits on epoll, and handle() moves a client through connecting, sending and reading. An epoll
// event carries the client's index, not its descriptor, so a client keeps its identity across
// reconnects.
class Load {
 public:
  Load(std::uint16_t port, int connections) : port_(port), clients_(connections) {
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    for (int i = 0; i < connections; ++i) open(i, Clock::now());
  }

  ~Load() {
    for (Client& c : clients_) {
      if (c.fd >= 0) ::close(c.fd);
    }
    ::close(epoll_);
  }

  // Keeps every connection busy until `until`, then lets answers in flight finish.
  Results run(Clock::time_point until) {
    epoll_event events[512];
    for (;;) {
      const Clock::time_point now = Clock::now();
      const bool sending = now < until;
      int inFlight = 0;
      for (std::size_t i = 0; i < clients_.size(); ++i) {
        Client& c = clients_[i];
        // Timeouts are looked for here, before epoll_wait, so no event already fetched can refer
        // to a connection that this loop replaces.
        if (c.waiting && now - c.sentAt > requestTimeout) {
          ++results_.timedOut;
          reopen(static_cast<int>(i), now, false);
        }
        if (c.waiting) ++inFlight;
      }
      // Past the end time the loop leaves as soon as nothing is in flight. The next check is the
      // upper bound: with an end at 5 s and a timeout of 5 s, it stops shortly after 10 s at the
      // latest.
      if (!sending && inFlight == 0) break;
      if (!sending && now > until + requestTimeout) break;
      // The 50 ms limit keeps the loop turning when no socket has news; otherwise neither a
      // timeout nor the end time would be noticed on a silent server.
      const int n = ::epoll_wait(epoll_, events, 512, 50);
      for (int e = 0; e < n; ++e) handle(static_cast<int>(events[e].data.u32), events[e].events, sending);
    }
    return results_;
  }

 private:
  // The state of one connection slot. open() replaces it as a whole, so whatever must outlive a
  // reconnect has to be carried over by reopen().
  struct Client {
    int fd = -1;
    bool connected = false;
    bool waiting = false;  // a request is out
    bool answered = false;  // this connection has had an answer (so may be kept-alive idle)
    Clock::time_point sentAt;
    // Bytes received and not yet consumed. An answer may arrive in several pieces, so it stays
    // here until its head and its whole body are in.
    std::string in;
    // Counts answered requests and picks the path of the next one. It moves on only with an
    // answer, so a request sent again after a broken connection asks for the same path.
    unsigned next = 0;
  };

  // The Nginx constructor writes its files and locations from the same three paths, and send()
  // takes its index modulo 3. A path added here must be added there too, and the modulus changed
  // with it.
  static constexpr const char* paths[] = {"/ide", "/assets/studio.js", "/assets/studio.css"};

  // Starts a connect without waiting for it; handle() learns the outcome from the first EPOLLOUT.
  // The slot's old descriptor is not closed here, as that is reopen()'s part.
  void open(int i, Clock::time_point wantedAt) {
    Client& c = clients_[i];
    c = Client{};
    bool failed = false;
    c.fd = StudioTestKit::startLoopbackConnect(port_, &failed);
    if (failed) ++results_.connectErrors;
    epoll_event event{};
    event.events = EPOLLIN | EPOLLOUT;
    event.data.u32 = static_cast<std::uint32_t>(i);
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, c.fd, &event);
    c.sentAt = wantedAt;  // a request waiting for its connection counts that wait
    // Set before anything is sent, so that requestTimeout covers the connect as well and handle()
    // knows that a request is due once the connection is up.
    c.waiting = true;
  }

  // Closing the old descriptor also takes it out of the epoll set. open() resets the slot, so the
  // path counter is saved around it, and its waiting flag is then replaced by keepWaiting, which
  // decides whether handle() sends a request after connecting. The time comes by value because
  // callers pass the slot's own sentAt, which open() overwrites.
  void reopen(int i, Clock::time_point wantedAt, bool keepWaiting) {
    const unsigned next = clients_[i].next;
    ::close(clients_[i].fd);
    open(i, wantedAt);
    clients_[i].next = next;
    clients_[i].waiting = keepWaiting;
  }

  void send(int i) {
    Client& c = clients_[i];
    const std::string request = std::string("GET ") + paths[c.next % 3] +
                                " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n\r\n";
    // The request is a few dozen bytes and is expected to go out in one call, so a short write
    // counts as a failure just like an error. MSG_NOSIGNAL turns a write to a closed connection
    // into an error return instead of a SIGPIPE that would end the process.
    if (::send(c.fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
      ++results_.failed;
      reopen(i, Clock::now(), true);
      return;
    }
    c.waiting = true;
  }

  void handle(int i, std::uint32_t events, bool sending) {
    Client& c = clients_[i];
    // A non-blocking connect reports its end as writability, and SO_ERROR then tells success from
    // failure. A failed connect is tried again with its original time, so the request's latency
    // keeps growing across the attempts.
    if (!c.connected && (events & EPOLLOUT)) {
      int error = 0;
      socklen_t length = sizeof error;
      ::getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &error, &length);
      if (error != 0) {
        ++results_.connectErrors;
        reopen(i, c.sentAt, true);
        return;
      }
      c.connected = true;
      epoll_event event{};
      // Only input is watched from here on. The epoll set is level-triggered, so an idle socket,
      // which is nearly always writable, would otherwise wake epoll_wait without pause.
      event.events = EPOLLIN;
      event.data.u32 = static_cast<std::uint32_t>(i);
      ::epoll_ctl(epoll_, EPOLL_CTL_MOD, c.fd, &event);
      // Kept in a local because a failing send() reopens the slot and puts the current time in
      // sentAt. Writing the saved value back afterwards makes the first latency on a connection
      // include the connect in either case.
      const Clock::time_point wantedAt = c.sentAt;
      if (c.waiting && sending) {
        send(i);
        clients_[i].sentAt = wantedAt;
      } else {
        c.waiting = false;
      }
      return;
    }
    if (!(events & (EPOLLIN | EPOLLHUP | EPOLLERR))) return;
    char buffer[65536];
    bool closed = false;
    // Reads until the socket has nothing more or is closed. The close is only noted here, so that
    // an answer which arrived together with the FIN is still parsed and counted below.
    for (;;) {
      const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
      if (n > 0) {
        c.in.append(buffer, static_cast<std::size_t>(n));
      } else {
        closed = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        break;
      }
    }
    const int fd = c.fd;
    // Takes whole answers off the front of the buffer. With a head of 200 bytes, blank line
    // included, and a Content-Length of 1000, nothing is consumed until 1200 bytes are there;
    // until then the loop leaves and a later event continues with the same buffer.
    for (;;) {
      const std::size_t headEnd = c.in.find("\r\n\r\n");
      if (headEnd == std::string::npos) break;
      const auto head = StudioTestKit::parseResponse(c.in.substr(0, headEnd + 4));
      if (!head) {
        ++results_.failed;
        reopen(i, Clock::now(), sending);
        return;
      }
      const std::size_t length = std::strtoul(head->header("content-length").c_str(), nullptr, 10);
      if (c.in.size() < headEnd + 4 + length) break;
      c.in.erase(0, headEnd + 4 + length);
      const auto now = Clock::now();
      results_.latenciesUs.push_back(static_cast<std::uint32_t>(
          std::chrono::duration_cast<std::chrono::microseconds>(now - c.sentAt).count()));
      if (head->status != 200) ++results_.failed;
      c.waiting = false;
      c.answered = true;
      ++c.next;
      // The server announced that it ends this connection, so the client reconnects at once
      // instead of sending into a closing socket. The new request's time starts now, which puts
      // the cost of the reconnect into its latency.
      if (head->header("connection") == "close") {
        ++results_.rotated;
        reopen(i, now, sending);
        return;
      }
      // After the end time the client stays connected but idle, so that run() sees its count of
      // requests in flight fall to zero.
      if (!sending) break;
      // The next request's time starts when the previous answer was complete, so building and
      // sending the request is part of the measured latency.
      c.sentAt = now;
      send(i);
      if (clients_[i].fd != fd) return;  // the send failed and the client reconnected
    }
    if (!closed) return;
    // Closed or reset. Before any byte of an answer on a connection that has had
    // one, the server dropped it as idle: a client sends again (idempotent GET).
    if (c.waiting) {
      if (c.in.empty() && c.answered) {
        ++results_.retried;
      } else {
        ++results_.failed;
      }
    }
    // A request that was out keeps its original time, so its latency covers the lost connection,
    // the reconnect and the second try. After the end time nothing is sent again.
    reopen(i, c.waiting ? c.sentAt : Clock::now(), c.waiting && sending);
  }

  std::uint16_t port_;
  int epoll_ = -1;
  // Sized once in the constructor and never resized. handle() holds a reference to its element
  // across send() and reopen(), which a growing vector would break.
  std::vector<Client> clients_;
  Results results_;
};

// Picks by rank without a full sort: of 1000 values, fraction 0.50 takes index 500, the 501st
// smallest. The index is capped at the last element, and an empty list gives 0. nth_element
// reorders the caller's vector, so its order in time is lost.
double percentileMs(std::vector<std::uint32_t>& values, double fraction) {
  if (values.empty()) return 0;
  const std::size_t k = std::min(values.size() - 1, static_cast<std::size_t>(fraction * values.size()));
  std::nth_element(values.begin(), values.begin() + static_cast<long>(k), values.end());
  return values[k] / 1000.0;
}

// Waits for the server's sockets to come back to the baseline; returns the count
// seen last and how long that took.
std::pair<std::size_t, double> settledSockets(std::uint16_t port, pid_t pid, std::size_t baseline) {
  const auto start = Clock::now();
  std::size_t count = StudioTestKit::serverSockets(port, pid);
  // Closing is not instant on the server's side, so the count is polled about every millisecond
  // for up to 10 s. A count still above the baseline after that is returned as it is, and the
  // caller decides what it means.
  while (count > baseline && Clock::now() - start < 10s) {
    std::this_thread::sleep_for(1ms);
    count = StudioTestKit::serverSockets(port, pid);
  }
  return {count, std::chrono::duration<double, std::milli>(Clock::now() - start).count()};
}

}  // namespace


// nginx from Debian's package, one worker process, serving the studio's own
// pages from files with the same four headers; absent when nginx is not there.
struct Nginx {
  // Stays -1, or returns to it, when nginx is missing or did not come up; main() tests it to
  // decide whether there is a comparison.
  pid_t pid = -1;
  std::uint16_t port = 0;
  std::string dir;

  Nginx() {
    const char* binary = "/usr/sbin/nginx";
    if (::access(binary, X_OK) != 0) return;
    // A writable array and not a pointer to a literal, because mkdtemp replaces the X characters
    // in place.
    char tmpl[] = "/tmp/studio-load-nginx-XXXXXX";
    if (!::mkdtemp(tmpl)) return;
    dir = tmpl;
    port = freePort();
    std::string locations;
    for (const char* path : {"/ide", "/assets/studio.js", "/assets/studio.css"}) {
      const auto asset = HalvaneStudio::findAsset(path);
      // The length of the text gathered so far serves as the file name. It grows with each
      // location, so the names differ; the first is "0".
      const std::string file = dir + "/" + std::to_string(locations.size());
      // The temporary stream is closed at the end of the statement, so the file is complete before
      // nginx starts. The same holds for the configuration below.
      std::ofstream(file, std::ios::binary) << asset->body;
      locations += std::string("    location = ") + path + " { default_type \"" + std::string(asset->contentType) +
                   "\"; alias " + file + "; }\n";
    }
    // With no daemon and no master process, the forked child is itself the process that serves, so
    // CPU time, memory and sockets read for pid are those of the real work. The high
    // keepalive_requests keeps nginx from closing connections during a level, and
    // worker_connections leaves ample room above 500 clients.
    std::ofstream(dir + "/nginx.conf")
        << "daemon off;\nmaster_process off;\nworker_processes 1;\npid " << dir << "/nginx.pid;\n"
        << "error_log " << dir << "/error.log;\nevents { worker_connections 4096; }\n"
        << "http {\n  access_log off;\n  server_tokens off;\n  etag off;\n  types { }\n"
        << "  client_body_temp_path " << dir << ";\n  proxy_temp_path " << dir << ";\n"
        << "  fastcgi_temp_path " << dir << ";\n  uwsgi_temp_path " << dir << ";\n  scgi_temp_path " << dir << ";\n"
        << "  keepalive_requests 1000000;\n"
        << "  add_header Content-Security-Policy \"" << HalvaneStudio::contentSecurityPolicy << "\" always;\n"
        << "  add_header X-Content-Type-Options nosniff always;\n  add_header Cache-Control no-store always;\n"
        << "  add_header Referrer-Policy no-referrer always;\n"
        << "  server {\n    listen 127.0.0.1:" << port << " backlog=1024;\n" << locations << "  }\n}\n";
    pid = ::fork();
    if (pid == 0) {
      // nginx's messages on stderr would mix with the report. If the exec fails, _exit ends the
      // child without running the parent's destructors or flushing its copied output buffers.
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDERR_FILENO);
      ::execl(binary, binary, "-p", dir.c_str(), "-c", (dir + "/nginx.conf").c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Ready once it accepts a connection.
    for (int i = 0; i < 500; ++i) {
      // A fresh socket for each try, with 10 ms between tries and 500 tries, which gives nginx
      // about 5 s. A child that has already exited ends the wait early.
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(port);
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      ::close(fd);
      if (up) return;
      if (::waitpid(pid, nullptr, WNOHANG) == pid) break;
      std::this_thread::sleep_for(10ms);
    }
    stop();
  }

  ~Nginx() {
    stop();
    if (!dir.empty()) std::system(("rm -rf '" + dir + "'").c_str());
  }

  void stop() {
    // The guard lets stop() be called twice, as main() does before the destructor. It also matters
    // because kill with -1 would signal every process the user may signal.
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
    pid = -1;
  }

  // Binding to port 0 makes the kernel choose an unused port, which getsockname then reads back.
  // The socket is closed again so that nginx can bind the number itself.
  static std::uint16_t freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
  }
};

struct Level {
  int connections = 0;
  double requestsPerSecond = 0;
  double p99 = 0;
  // Also requires the server's sockets to be back at exactly the baseline. Retried and rotated
  // requests do not count against it.
  bool clean = false;  // no failed, timed-out or unconnected request
};

Level runLevel(const char* name, std::uint16_t port, pid_t pid, int connections, double seconds,
               std::size_t baseline) {
  Results r;
  // Taken before the first connect and read again after the sockets have settled, so the CPU time
  // per request includes accepting and closing the connections.
  const double cpuStart = cpuMicroseconds(pid);
  const auto start = Clock::now();
  {
    // The inner scope matters: Load's destructor closes the clients' sockets, and only then can
    // the server's count fall back to the baseline. The elapsed time therefore includes the
    // connects and the last answers as well as the set seconds.
    Load load(port, connections);
    r = load.run(start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
  }
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  const auto [sockets, settleMs] = settledSockets(port, pid, baseline);
  const std::size_t count = r.latenciesUs.size();
  const double cpuPerRequest = count ? (cpuMicroseconds(pid) - cpuStart) / count : 0;
  const double p50 = percentileMs(r.latenciesUs, 0.50);
  const double p99 = percentileMs(r.latenciesUs, 0.99);
  const double max = r.latenciesUs.empty() ? 0 : *std::max_element(r.latenciesUs.begin(), r.latenciesUs.end()) / 1000.0;
  std::printf("%-8s %6d %9zu %9.0f %8.2f %8.2f %8.1f %9.1f %7ld %9ld %8ld %8ld %9ld %6zu (%.0f ms) %9ld\n", name,
              connections, count, count / elapsed, p50, p99, max, cpuPerRequest, r.failed, r.timedOut, r.retried,
              r.rotated, r.connectErrors, sockets, settleMs, residentKiB(pid));
  std::fflush(stdout);
  return {connections, count / elapsed, p99,
          r.failed == 0 && r.timedOut == 0 && r.connectErrors == 0 && sockets == baseline};
}

// One connection that gets an answer and is then ended by its client, with a
// FIN or (SO_LINGER 0) an RST, while the server keeps it alive.
bool oneAndLeave(std::uint16_t port, bool reset) {
  // churn() calls this from its threads, where an escaping exception would terminate the whole
  // program; here it becomes one more failure.
  try {
    StudioTestKit::LoopbackConnection c(port);
    if (!c.send("GET /ide HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n")) return false;
    const auto r = c.readResponse();
    if (reset) {
      const linger abort{1, 0};
      ::setsockopt(c.fd(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    return r && r->status == 200;
  } catch (const std::exception&) {
    return false;
  }
}

// Connections ended by their clients, on a few threads at once; returns failures.
long churn(std::uint16_t port, long from, long to) {
  // The shared counter hands each number in [from, to) to exactly one thread. Even numbers leave
  // with a FIN and odd ones with an RST, so 0 to 1000 makes 500 of each.
  std::atomic<long> next{from}, failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (long i; (i = next++) < to;) {
        if (!oneAndLeave(port, i % 2)) ++failures;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  return failures;
}

// Four clients each declare a 256 MB body and send it as fast as the server
// takes it; the server's peak RSS meanwhile, and the statuses they got.
void largeBodies(const StudioProcess& server) {
  // 268,435,456 bytes, which is exactly 4096 of the 64 KiB chunks sent below, so the declared
  // length and a full body agree.
  constexpr std::size_t bodySize = 256u << 20;
  const long before = residentKiB(server.pid);
  std::atomic<bool> done{false};
  std::atomic<long> peak{before};
  std::thread sampler([&] {
    while (!done) {
      // Only this thread writes peak, so a separate load and store lose nothing. A failed reading
      // of -1 cannot lower it. Memory is sampled about once a millisecond, so a shorter spike may
      // go unseen.
      peak = std::max(peak.load(), residentKiB(server.pid));
      std::this_thread::sleep_for(1ms);
    }
  });
  // Both vectors have their full size before the threads start, and each thread writes only its
  // own index, so no lock is needed.
  std::vector<std::string> statuses(4);
  std::vector<std::size_t> sent(4);
  std::vector<std::thread> clients;
  for (int i = 0; i < 4; ++i) {
    clients.emplace_back([&, i] {
      try {
        StudioTestKit::LoopbackConnection c(server.port);
        const std::string head = "POST /ide HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port) +
                                 "\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                                 std::to_string(bodySize) + "\r\n\r\n";
        const std::string chunk(1 << 16, 'x');
        bool ok = c.send(head);
        // Stops at the first failed send, as when the server refuses the body and closes. sent
        // counts only chunks that went out whole, so it shows how far each client got.
        for (std::size_t n = 0; ok && n < bodySize; n += chunk.size()) {
          ok = c.send(chunk);
          if (ok) sent[i] += chunk.size();
        }
        std::string received;
        c.waitForClose(&received, 5000);
        const auto r = StudioTestKit::parseResponse(received);
        statuses[i] = r ? std::to_string(r->status) : "none";
      } catch (const std::exception&) {
        statuses[i] = "no connection";
      }
    });
  }
  for (std::thread& t : clients) t.join();
  // Set only after all clients are done, and the sampler is joined before peak is printed, so the
  // figure is final.
  done = true;
  sampler.join();
  std::printf("4 x 256 MB POST bodies: server RSS %ld KiB before, peak %ld KiB during, %ld KiB after; answers",
              before, peak.load(), residentKiB(server.pid));
  for (int i = 0; i < 4; ++i) std::printf(" %s (%zu KiB sent)", statuses[i].c_str(), sent[i] >> 10);
  // The goal is on the server's whole resident memory in KiB, not on its growth: 32 * 1024 KiB is
  // 32 MB.
  std::printf("; goal peak < 32 MB: %s\n", peak < 32 * 1024 ? "met" : "NOT met");
}

struct WrkRun {
  double requestsPerSecond = 0;
  double p50 = 0, p99 = 0;  // ms
  long errors = 0;          // connect, read, write and timeout errors, and non-2xx answers
};

// Converts wrk's times to milliseconds: "850.00us" gives 0.85 and "1.20s" gives 1200. The bare 's'
// has to be tested last, since "us" and "ms" contain it too.
double wrkMs(const std::string& text) {
  const double value = std::atof(text.c_str());
  if (text.find("us") != std::string::npos) return value / 1000;
  if (text.find("ms") != std::string::npos) return value;
  if (text.find('s') != std::string::npos) return value * 1000;
  return value;
}

WrkRun runWrk(std::uint16_t port, int connections, double seconds) {
  const std::string command = "wrk -t2 -c" + std::to_string(connections) + " -d" +
                              std::to_string(static_cast<int>(seconds)) + "s --latency http://127.0.0.1:" +
                              std::to_string(port) + "/ide 2>&1";
  WrkRun run;
  FILE* out = ::popen(command.c_str(), "r");
  if (!out) return run;
  char line[512];
  while (std::fgets(line, sizeof line, out)) {
    std::istringstream fields(line);
    std::string first, second, third, fourth;
    fields >> first >> second >> third >> fourth;
    if (first == "50%") run.p50 = wrkMs(second);
    if (first == "99%") run.p99 = wrkMs(second);
    if (first == "Requests/sec:") run.requestsPerSecond = std::atof(second.c_str());
    // The connect count was already read into fourth, so it is added apart from the loop over the
    // remaining words. atol reads words such as "read" as 0 and ignores a trailing comma: "connect
    // 3, read 5, write 0, timeout 2" adds up to 10.
    if (first == "Socket" && second == "errors:") {
      // "Socket errors: connect 0, read 0, write 0, timeout 0"
      for (std::string word; fields >> word;) run.errors += std::atol(word.c_str());
      run.errors += std::atol(fourth.c_str());
    }
    if (first == "Non-2xx") {  // "Non-2xx or 3xx responses: N"
      std::string count;
      fields >> count;
      run.errors += std::atol(count.c_str());
    }
  }
  ::pclose(out);
  return run;
}

// Sorts its own copy, so the caller's values keep their order. An even number of values gives the
// upper of the middle two: 3 for 1, 2, 3, 4.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// Interleaved pairs, so that both servers share the machine's moments alike.
void wrkPairs(std::uint16_t studioPort, std::uint16_t nginxPort, const std::vector<int>& levels, double seconds,
              int pairs) {
  std::printf("%-8s %6s %5s %10s %8s %8s %7s\n", "server", "conns", "pair", "req/s", "p50 ms", "p99 ms", "errors");
  for (const int connections : levels) {
    // Index 0 holds the requests per second and index 1 the p99 of each run.
    std::vector<double> ours[2], theirs[2];
    for (int pair = 1; pair <= pairs; ++pair) {
      for (const bool studio : {true, false}) {
        const WrkRun run = runWrk(studio ? studioPort : nginxPort, connections, seconds);
        std::printf("%-8s %6d %5d %10.0f %8.2f %8.2f %7ld\n", studio ? "studio" : "nginx", connections, pair,
                    run.requestsPerSecond, run.p50, run.p99, run.errors);
        std::fflush(stdout);
        (studio ? ours : theirs)[0].push_back(run.requestsPerSecond);
        (studio ? ours : theirs)[1].push_back(run.p99);
      }
    }
    // Above 1 is good for the rate but bad for the tail: 30,000 against 25,000 req/s is 1.20x, and
    // 3 ms against 2 ms is 1.50x, which still meets the p99 goal.
    const double rate = median(ours[0]) / median(theirs[0]);
    const double tail = median(ours[1]) / median(theirs[1]);
    std::printf("medians at %d: studio %.0f req/s, p99 %.2f ms; nginx %.0f req/s, p99 %.2f ms; throughput %.2fx, "
                "p99 %.2fx nginx's; goals (throughput >= 1x, p99 <= 1.5x): %s, %s\n",
                connections, median(ours[0]), median(ours[1]), median(theirs[0]), median(theirs[1]), rate, tail,
                rate >= 1 ? "met" : "NOT met", tail <= 1.5 ? "met" : "NOT met");
  }
}

int main(int argc, char** argv) {
  std::string binary = HALVANE_STUDIO_BINARY;
  double seconds = 5;
  long churnCount = 100'000;
  std::vector<int> levels = {10, 100, 500};
  int wrk = 0;
  // Remembered because the wrk mode has defaults of its own, 500 connections and 8 s, which apply
  // only when the option was not given.
  bool levelsGiven = false, secondsGiven = false;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--seconds") {
      seconds = std::atof(argv[i + 1]);
      secondsGiven = true;
    } else if (arg == "--binary") {
      binary = argv[i + 1];
    } else if (arg == "--churn") {
      churnCount = std::atol(argv[i + 1]);
    } else if (arg == "--wrk") {
      wrk = std::atoi(argv[i + 1]);
    } else if (arg == "--levels") {
      levels.clear();
      levelsGiven = true;
      for (const char* p = argv[i + 1]; *p;) {
        // atoi stops at the comma, and the steps below move past it to the next number.
        levels.push_back(std::atoi(p));
        while (*p && *p != ',') ++p;
        if (*p == ',') ++p;
      }
    } else {
      std::fprintf(stderr,
                   "usage: studio_load [--seconds S] [--levels 10,100,500] [--binary PATH] [--churn N] [--wrk PAIRS]\n");
      return 2;
    }
  }

  StudioProcess server(binary);
  if (server.port == 0) {
    std::fprintf(stderr, "studio_load: %s did not start\n", binary.c_str());
    return 1;
  }
  Nginx nginx;
  const long rssStart = residentKiB(server.pid);
  for (const std::uint16_t port : {server.port, nginx.pid > 0 ? nginx.port : std::uint16_t{0}}) {
    // Warm-up: first use of every path, off the record.
    if (port == 0) continue;
    // Its results are dropped. Memory the server takes on first use is thereby in rssBefore but
    // not in rssStart.
    Load warm(port, 4);
    warm.run(Clock::now() + 500ms);
  }
  if (wrk > 0) {
    if (nginx.pid <= 0 || std::system("command -v wrk >/dev/null") != 0) {
      std::fprintf(stderr, "studio_load: --wrk needs Debian's nginx and wrk\n");
      return 1;
    }
    std::printf("halvane-studio pid %d, nginx pid %d (one worker, same page and headers); wrk -t2, GET /ide\n",
                static_cast<int>(server.pid), static_cast<int>(nginx.pid));
    wrkPairs(server.port, nginx.port, levelsGiven ? levels : std::vector<int>{500}, secondsGiven ? seconds : 8, wrk);
    return 0;
  }
  // A baseline of 0 asks for no sockets at all. Whatever is still open when the wait ends, after
  // about 10 s at most, becomes the resting level that the later checks compare with.
  const std::size_t baseline = settledSockets(server.port, server.pid, 0).first;
  const long rssBefore = residentKiB(server.pid);
  std::printf("halvane-studio pid %d on 127.0.0.1:%u; GET /ide, /assets/studio.js, /assets/studio.css in turn; %.1f s per level\n",
              static_cast<int>(server.pid), server.port, seconds);
  if (nginx.pid > 0) {
    std::printf("nginx pid %d on 127.0.0.1:%u: one worker, same pages and headers\n", static_cast<int>(nginx.pid),
                nginx.port);
  } else {
    std::printf("nginx: not installed (/usr/sbin/nginx), no comparison\n");
  }
  std::printf("server RSS: %ld KiB at start, %ld KiB after warm-up; open sockets at rest: %zu\n\n", rssStart,
              rssBefore, baseline);
  // Connections ended by their clients, on the fresh server: its memory must not
  // grow with them.
  bool churnMet = true;
  // The first 1000 connections only set the reference for memory, so there must be more than that
  // for growth to be measured.
  if (churnCount > 1000) {
    const auto churnStart = Clock::now();
    long failures = churn(server.port, 0, 1000);
    // Called only for its wait, so that memory is read after the closed connections are gone.
    settledSockets(server.port, server.pid, baseline);
    const long rssFirst = residentKiB(server.pid);
    failures += churn(server.port, 1000, churnCount);
    const std::size_t left = settledSockets(server.port, server.pid, baseline).first;
    const long rssLast = residentKiB(server.pid);
    // Up to 2048 KiB of growth passes, so 9000 KiB after the first 1000 and 11,048 after all still
    // meets the goal. One failed connection or one socket left over misses it.
    churnMet = rssLast - rssFirst <= 2 * 1024 && failures == 0 && left == baseline;
    std::printf("%ld connections ended by their clients after an answer (half FIN, half RST) in %.1f s: %ld failed; "
                "server RSS %ld KiB after the first 1,000, %ld KiB after all (%+ld KiB); server sockets left %zu; "
                "goal within 2 MB: %s\n",
                churnCount, std::chrono::duration<double>(Clock::now() - churnStart).count(), failures, rssFirst,
                rssLast, rssLast - rssFirst, left, churnMet ? "met" : "NOT met");
  }
  largeBodies(server);
  std::printf("\n");
  std::printf("%-8s %6s %9s %9s %8s %8s %8s %9s %7s %9s %8s %8s %9s %13s %9s\n", "server", "conns", "requests", "req/s",
              "p50 ms", "p99 ms", "max ms", "cpu us/r", "failed", "timed-out", "retried", "rotated", "connerr",
              "sockets-after", "RSS KiB");

  // The flags start as met, and a level that misses a goal turns clean or throughputMet off for
  // good. The p99 goal is read at 500 connections only.
  bool clean = true, p99Met = true, throughputMet = true;
  std::string ratios;
  for (const int connections : levels) {
    // Each level on both servers back to back, so that they share the machine's
    // conditions of the moment.
    const Level ours = runLevel("studio", server.port, server.pid, connections, seconds, baseline);
    clean = clean && ours.clean;
    if (connections == 500) p99Met = ours.p99 < 50;
    if (nginx.pid > 0) {
      // nginx is held to no baseline of its own: of its result only the rate is used, for the
      // ratio.
      const Level theirs = runLevel("nginx", nginx.port, nginx.pid, connections, seconds, 0);
      const double ratio = ours.requestsPerSecond / theirs.requestsPerSecond;
      throughputMet = throughputMet && ratio >= 0.5;
      char text[64];
      std::snprintf(text, sizeof text, " %d: %.2fx", connections, ratio);
      ratios += text;
    }
  }
  nginx.stop();
  const long rssAfter = residentKiB(server.pid);
  std::printf("\nserver RSS after the levels: %ld KiB (%+ld KiB since warm-up)\n", rssAfter, rssAfter - rssBefore);
  if (!ratios.empty()) std::printf("throughput against nginx:%s\n", ratios.c_str());


  std::printf("goals: no failed or timed-out request and sockets back to baseline at every level: %s; "
              "p99 < 50 ms at 500: %s; throughput >= 0.5x nginx: %s\n",
              clean ? "met" : "NOT met", p99Met ? "met" : "NOT met",
              !ratios.empty() ? (throughputMet ? "met" : "NOT met") : "not compared");
  // Missed goals show only in the printed text. A nonzero exit status means wrong usage (2) or a
  // server or tool that was not there (1).
  return 0;
}
