// SPDX-License-Identifier: Apache-2.0
// The built halvane-studio binary: its address line, signal handling, busy port
// and argument errors.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "raw_http.h"

namespace {

// A child process with its standard output and error on pipes.
class Child {
 public:
  // Both pipes are close-on-exec, so the child's program keeps only the copies that dup2 makes on
  // descriptors 1 and 2, which do not carry the flag. When a pipe cannot be made, the constructor
  // returns before the fork and pid_ stays -1, which started() reports.
  explicit Child(std::vector<std::string> args) {
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return;
    args.insert(args.begin(), HALVANE_STUDIO_BINARY);
    pid_ = ::fork();
    // A failed execv ends in _exit(127), so the child never goes on into the parent's tests or
    // runs its exit handlers. started() is true even then, because the fork worked; the failure
    // shows only as exit status 127.
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::dup2(err[1], STDERR_FILENO);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    // With the write ends closed above, only the child can still write, so a read sees end of file
    // once it exits. A copy left open here would make drain() wait out its 5 s instead.
    out_ = out[0];
    err_ = err[0];
  }

  ~Child() {
    // A child that waitExit() has reaped must not be signalled, since its pid may already belong
    // to another process. Otherwise a test that stopped early leaves a running child, and SIGKILL
    // cannot be caught, so the wait after it ends.
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
    if (err_ >= 0) ::close(err_);
  }

  bool started() const { return pid_ > 0; }

  // The first line on standard output, waiting at most 5 s.
  std::string readOutputLine() {
    std::string line;
    char c;
    // Reading one byte at a time takes nothing past the newline, which leaves the rest for
    // drain(). The 5 s apply to each byte; on a timeout or end of file the partial line is
    // returned without its newline, and portOf() turns that into 0.
    while (waitReadable(out_, 5000) && ::read(out_, &c, 1) == 1) {
      line += c;
      if (c == '\n') break;
    }
    return line;
  }

  // Everything left on a pipe until the child closes it.
  std::string drain(bool errorPipe) {
    const int fd = errorPipe ? err_ : out_;
    std::string text;
    char buffer[4096];
    ssize_t n;
    // A closed pipe also makes poll return, and the read then gives 0 and ends the loop. Five
    // seconds of silence end it too, with whatever text has come so far.
    while (waitReadable(fd, 5000) && (n = ::read(fd, buffer, sizeof buffer)) > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
  }

  void signal(int number) { ::kill(pid_, number); }

  // The wait status once the child ends (within 5 s), or -1.
  int waitExit() {
    // 500 polls 10 ms apart make the 5 s; WNOHANG returns 0 while the child still runs.
    for (int i = 0; i < 500; ++i) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return status;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // WIFEXITED is false for -1, so a child that hangs fails the callers' assertion, and exited_
    // stays false so that the destructor kills it.
    return -1;
  }

 private:
  static bool waitReadable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  bool exited_ = false;
};

std::uint16_t portOf(const std::string& line) {
  std::smatch match;
  static const std::regex address(R"(^http://127\.0\.0\.1:([0-9]+)\n$)");
  if (!std::regex_match(line, match, address)) return 0;
  return static_cast<std::uint16_t>(std::stoi(match[1]));
}

TEST(StudioBinary, PrintsItsAddressServesAndExitsCleanlyOnSignal) {
  for (const int number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(number));
    // Port 0 lets the system pick a free port, so the number is known only from the printed line.
    Child child({"--port", "0"});
    ASSERT_TRUE(child.started());
    const std::string line = child.readOutputLine();
    const std::uint16_t port = portOf(line);
    ASSERT_NE(port, 0) << "address line: " << line;

    EXPECT_EQ(StudioTestKit::fetch(port, "GET", "/ide").status, 200);
    EXPECT_EQ(StudioTestKit::fetch(port, "GET", "/halvane?scenario=quiet").status, 200);

    child.signal(number);
    const int status = child.waitExit();
    // A process ended by the signal's default action is not WIFEXITED, so this holds only if the
    // binary handles the signal and exits by itself.
    ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

TEST(StudioBinary, BusyPortGivesAOneLineErrorAndNonZeroExit) {
  // Occupy a loopback port the way another server would.
  const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(holder, 0);
  // The port stays 0, so bind picks a free one and getsockname reads back which.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(holder, 1), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string port = std::to_string(ntohs(address.sin_port));

  Child child({"--port", port});
  ASSERT_TRUE(child.started());
  const std::string error = child.drain(true);
  const std::string output = child.drain(false);
  const int status = child.waitExit();
  ::close(holder);

  ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
  EXPECT_NE(WEXITSTATUS(status), 0);
  EXPECT_TRUE(output.empty()) << output;
  // Needed before the next check: for an empty string both find and size() - 1 give npos, and the
  // comparison would pass.
  ASSERT_FALSE(error.empty());
  // The first newline has to be the last character. "a\nb\n" fails with 1 against 3, and text
  // without a newline fails with npos.
  EXPECT_EQ(error.find('\n'), error.size() - 1) << "not exactly one line: " << error;
  // Searching backwards from position 0 can match only there, so this tests the prefix.
  EXPECT_EQ(error.rfind("halvane-studio: ", 0), 0u) << error;
  EXPECT_NE(error.find("127.0.0.1:" + port), std::string::npos) << error;
}

TEST(StudioBinary, RejectsBadArguments) {
  // A missing value, a non-number, one past the highest port (65535), a negative number and an
  // unknown option.
  const std::vector<std::vector<std::string>> cases = {
      {"--port"}, {"--port", "abc"}, {"--port", "65536"}, {"--port", "-1"}, {"--bogus"}};
  for (const auto& args : cases) {
    std::string name;
    for (const std::string& a : args) name += a + " ";
    Child child(args);
    ASSERT_TRUE(child.started());
    const std::string error = child.drain(true);
    const int status = child.waitExit();
    ASSERT_TRUE(WIFEXITED(status)) << name;
    EXPECT_EQ(WEXITSTATUS(status), 2) << name;
    EXPECT_NE(error.find("usage: halvane-studio"), std::string::npos) << name;
  }
}

}  // namespace
