// SPDX-License-Identifier: Apache-2.0
// The loopback helper launcher on a port of its own: which requests probe a
// server the app did not start, a start that ends on the helper's address line
// or at its patience, and a helper that ended or failed a load started again.

#include "platform/loopback_service.h"
#include "tests/support/stopped_process.h"
#include "tests/support/testing.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using namespace std::chrono_literals;
using Check = platform::LoopbackServiceLauncher::Check;
using platform::testing::runUntil;

// A loopback listener that never accepts by itself; connects complete from its queue.
class Listener {
public:
    Listener() {
        socket_ = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
        GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
        GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
        g_socket_bind(socket_, address, FALSE, nullptr);
        g_socket_listen(socket_, nullptr);
        g_socket_set_blocking(socket_, FALSE);
        g_object_unref(address);
        g_object_unref(loopback);
        GSocketAddress* bound = g_socket_get_local_address(socket_, nullptr);
        port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
        g_object_unref(bound);
    }
    ~Listener() {
        g_socket_close(socket_, nullptr);
        g_object_unref(socket_);
    }
    std::uint16_t port() const { return port_; }
    // The connections made since the last call.
    int takeConnections() {
        int count = 0;
        while (GSocket* accepted = g_socket_accept(socket_, nullptr, nullptr)) {
            ++count;
            g_object_unref(accepted);
        }
        return count;
    }

private:
    GSocket* socket_ = nullptr;
    std::uint16_t port_ = 0;
};

// A loopback port on which nothing listens.
std::uint16_t closedPort() {
    Listener taken;
    return taken.port();
}

bool processGone(int pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

// Ended: reaped, or a zombie not reaped yet.
bool processEnded(int pid) {
    const std::string stat = platform::testing::procFileText("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    return close == std::string::npos || stat.substr(close + 2, 1) == "Z";
}

class LoopbackServiceLauncherTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "hpc-launcher-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // A shell script helper with this body.
    std::string helper(const std::string& name, const std::string& body) {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path) << "#!/bin/sh\n" << body;
        chmod(path.c_str(), 0755);
        return path;
    }
    // A helper that prints the address it would listen on at once, without listening.
    std::string announcing(std::uint16_t port) {
        return helper("announcing", "echo http://127.0.0.1:" + std::to_string(port) + "\nexec sleep 600\n");
    }

    std::string dir_;
};

TEST_F(LoopbackServiceLauncherTest, AServerOfSomeoneElseIsProbedOnlyWhenTheCheckAsksOrALoadFailed) {
    Listener server;
    platform::LoopbackServiceLauncher launcher("test server", server.port());
    const struct {
        const char* step;
        Check check;
        bool loadFailedBefore;
        int connections;
    } steps[] = {
        {"first request", Check::Trust, false, 1},
        {"move within the page", Check::Trust, false, 0},
        {"tab switch", Check::Probe, false, 1},
        {"move within the page again", Check::Trust, false, 0},
        {"reload after the web process ended", Check::Recheck, false, 1},
        {"move within the page after a failed load", Check::Trust, true, 1},
        {"and the one after it", Check::Trust, false, 0},
    };
    for (const auto& step : steps) {
        if (step.loadFailedBefore) launcher.loadFailed();
        bool ran = false;
        launcher.whenListening(dir_ + "/never-started", step.check, 60s, [&ran] { ran = true; });
        EXPECT_TRUE(ran) << step.step << ": a listening server gets the request at once";
        EXPECT_EQ(server.takeConnections(), step.connections) << step.step;
    }
    EXPECT_EQ(launcher.helperProcessId(), 0);
}

TEST_F(LoopbackServiceLauncherTest, AStartEndsOnTheAddressLineAndAMoveWithinThePageTrustsItsHelper) {
    const std::uint16_t port = closedPort();
    const std::string fifo = dir_ + "/go";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string started = dir_ + "/started";
    const std::string slow = helper("slow", "touch " + started + "\nread line < " + fifo + "\necho http://127.0.0.1:" +
                                                std::to_string(port) + "\nexec sleep 600\n");
    platform::LoopbackServiceLauncher launcher("test server", port);
    int ran = 0;
    launcher.whenListening(slow, Check::Probe, 60s, [&ran] { ++ran; });
    launcher.whenListening(slow, Check::Trust, 60s, [&ran] { ++ran; });
    EXPECT_EQ(ran, 0);
    ASSERT_NE(launcher.helperProcessId(), 0);
    ASSERT_TRUE(runUntil([&] { return std::filesystem::exists(started); }, 30s));
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_EQ(ran, 0) << "the requests went out before the helper announced itself";

    std::ofstream(fifo) << "go\n";
    ASSERT_TRUE(runUntil([&] { return ran == 2; }, 30s));
    // Nothing listens there: the line alone ended the wait, and a move within the page trusts the helper.
    EXPECT_FALSE(launcher.isListening());
    launcher.whenListening(slow, Check::Trust, 60s, [&ran] { ++ran; });
    EXPECT_EQ(ran, 3);
    const int pid = launcher.helperProcessId();
    launcher.stop();
    EXPECT_EQ(launcher.helperProcessId(), 0);
    EXPECT_TRUE(processGone(pid));
}

TEST_F(LoopbackServiceLauncherTest, AHelperThatDoesNotAnnounceItsPortIsEndedAndTheRequestsGoOut) {
    const std::uint16_t port = closedPort();
    const struct {
        const char* name;
        std::string body;
    } cases[] = {
        {"never announces", "exec sleep 600\n"},
        {"announces another port", "echo http://127.0.0.1:" + std::to_string(port + 1) + "\nexec sleep 600\n"},
        {"exits at once", "echo cannot listen >&2\nexit 3\n"},
    };
    for (const auto& t : cases) {
        platform::LoopbackServiceLauncher launcher("test server", port);
        bool ran = false;
        launcher.whenListening(helper("helper", t.body), Check::Probe, 500ms, [&ran] { ran = true; });
        // 0 when it has already exited.
        const int pid = launcher.helperProcessId();
        ASSERT_TRUE(runUntil([&] { return ran; }, 30s)) << t.name;
        EXPECT_EQ(launcher.helperProcessId(), 0) << t.name;
        EXPECT_TRUE(pid == 0 || runUntil([&] { return processGone(pid); }, 30s))
            << t.name << ": the helper was left running";
    }
}

TEST_F(LoopbackServiceLauncherTest, AHelperThatEndedOrFailedALoadIsStartedAgainByTheNextRequest) {
    const std::uint16_t port = closedPort();
    const struct {
        const char* name;
        int signal;       // sent to the helper first, if any
        bool loadFailed;  // then a load from it fails
    } cases[] = {
        {"killed", SIGKILL, false},
        {"exited", SIGTERM, false},
        {"stopped, and a load timed out", SIGSTOP, true},
        {"running, and a load failed", 0, true},
    };
    for (const auto& t : cases) {
        platform::LoopbackServiceLauncher launcher("test server", port);
        const std::string program = announcing(port);
        bool ran = false;
        launcher.whenListening(program, Check::Probe, 60s, [&ran] { ran = true; });
        ASSERT_TRUE(runUntil([&] { return ran; }, 30s)) << t.name;
        const int first = launcher.helperProcessId();
        ASSERT_NE(first, 0) << t.name;

        if (t.signal) {
            ASSERT_EQ(kill(first, t.signal), 0) << t.name;
        }
        if (t.loadFailed) {
            launcher.loadFailed();
        } else {
            ASSERT_TRUE(runUntil([&] { return launcher.helperProcessId() == 0; }, 30s))
                << t.name << ": the child watch did not see the helper end";
        }
        EXPECT_EQ(launcher.helperProcessId(), 0) << t.name;
        EXPECT_TRUE(runUntil([&] { return processGone(first); }, 30s)) << t.name << ": the helper was left running";

        // Even a move within the page: the helper it went to is known to be gone.
        ran = false;
        launcher.whenListening(program, Check::Trust, 60s, [&ran] { ran = true; });
        ASSERT_TRUE(runUntil([&] { return ran; }, 30s)) << t.name;
        const int second = launcher.helperProcessId();
        EXPECT_NE(second, 0) << t.name;
        EXPECT_NE(second, first) << t.name;
        launcher.stop();
    }
}

// A helper that serves HTTP for real and writes a line to `log` once the
// client has closed a connection it answered: the client has read the answer.
std::string httpHelperBody(std::uint16_t port, const std::string& log) {
    return "exec python3 -c 'import http.server\n"
           "class H(http.server.BaseHTTPRequestHandler):\n"
           "  def do_HEAD(self):\n"
           "    self.send_response(200); self.end_headers()\n"
           "    try: self.rfile.read()\n"
           "    except OSError: pass\n"
           "    open(\"" + log + "\", \"a\").write(\"answered\\n\")\n"
           "  def log_message(self, *a): pass\n"
           "s = http.server.HTTPServer((\"127.0.0.1\", " + std::to_string(port) + "), H)\n"
           "print(\"http://127.0.0.1:" + std::to_string(port) + "\", flush=True)\n"
           "s.serve_forever()'\n";
}

int linesIn(const std::string& path) {
    std::ifstream in(path);
    return static_cast<int>(std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
}

// The helper started here is asked before a tab's load, and before the reload
// after a web process ended, goes out: one that answers gets the request; a
// stopped one is ended at the answer deadline and the requests made meanwhile
// go, once each and in order, to its replacement, never to it.
TEST_F(LoopbackServiceLauncherTest, AHelperIsAskedFirstAndAStoppedOneIsReplacedBeforeTheRequestsGoOut) {
    const std::uint16_t port = closedPort();
    const std::string log = dir_ + "/answers";
    const std::string program = helper("http", httpHelperBody(port, log));
    for (const Check check : {Check::Probe, Check::Recheck}) {
        platform::LoopbackServiceLauncher launcher("test server", port);
        bool started = false;
        launcher.whenListening(program, check, 60s, [&started] { started = true; });
        ASSERT_TRUE(runUntil([&] { return started; }, 30s));
        const int first = launcher.helperProcessId();
        ASSERT_NE(first, 0);

        // Alive: the request goes out once the answer has come.
        const int answersBefore = linesIn(log);
        int alive = 0;
        launcher.whenListening(program, check, 60s, [&alive] { ++alive; });
        EXPECT_EQ(alive, 0);
        ASSERT_TRUE(runUntil([&] { return alive == 1; }, 30s));
        EXPECT_TRUE(runUntil([&] { return linesIn(log) == answersBefore + 1; }, 30s));
        EXPECT_EQ(launcher.helperProcessId(), first);

        // Stopped: its connect still completes, but no answer comes. A move
        // within the page made meanwhile waits as well, behind the request.
        ASSERT_TRUE(platform::testing::stopProcess(first));
        std::vector<std::string> ran;
        launcher.whenListening(program, check, 60s, [&ran, &launcher] {
            ran.push_back("asked, by " + std::to_string(launcher.helperProcessId()));
        });
        launcher.whenListening(program, Check::Trust, 60s, [&ran] { ran.push_back("trusted"); });
        EXPECT_TRUE(ran.empty());
        ASSERT_TRUE(runUntil([&] { return ran.size() == 2; }, 30s)) << "the requests never went out";
        EXPECT_TRUE(runUntil([&] { return processGone(first); }, 30s)) << "the stopped helper was left";
        const int second = launcher.helperProcessId();
        EXPECT_NE(second, 0);
        EXPECT_NE(second, first);
        EXPECT_EQ(ran, (std::vector<std::string>{"asked, by " + std::to_string(second), "trusted"}));
        EXPECT_TRUE(launcher.isListening());
        launcher.stop();
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        EXPECT_EQ(ran.size(), 2u);
        EXPECT_EQ(alive, 1);
    }
}

// Stopping the launcher while a request waits for the answer sends it out, to no server.
TEST_F(LoopbackServiceLauncherTest, StoppingWhileAskingSendsTheWaitingRequestOnce) {
    const std::uint16_t port = closedPort();
    const std::string program = helper("http", httpHelperBody(port, dir_ + "/answers"));
    platform::LoopbackServiceLauncher launcher("test server", port);
    bool started = false;
    launcher.whenListening(program, Check::Probe, 60s, [&started] { started = true; });
    ASSERT_TRUE(runUntil([&] { return started; }, 30s));
    const int first = launcher.helperProcessId();
    ASSERT_TRUE(platform::testing::stopProcess(first));
    int ran = 0;
    launcher.whenListening(program, Check::Probe, 60s, [&ran] { ++ran; });
    EXPECT_EQ(ran, 0);
    launcher.stop();
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(processGone(first));
    // The answer deadline passes with nothing left to answer for.
    platform::testing::runFor(2500ms);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(launcher.helperProcessId(), 0);
}

TEST_F(LoopbackServiceLauncherTest, ARecheckNoticesAHelperThatEndedBeforeItsChildWatchSaidSo) {
    const std::uint16_t port = closedPort();
    // This helper listens for real, so that a connect can tell it has gone.
    const std::string program =
        helper("listening", "exec python3 -c 'import socket,sys,time\n"
                            "s=socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
                            "s.bind((\"127.0.0.1\", " + std::to_string(port) + ")); s.listen()\n"
                            "print(\"http://127.0.0.1:" + std::to_string(port) + "\", flush=True)\n"
                            "time.sleep(600)'\n");
    platform::LoopbackServiceLauncher launcher("test server", port);
    bool ran = false;
    launcher.whenListening(program, Check::Probe, 60s, [&ran] { ran = true; });
    ASSERT_TRUE(runUntil([&] { return ran; }, 30s));
    ASSERT_TRUE(launcher.isListening());
    const int first = launcher.helperProcessId();

    // Ended while the main loop is busy elsewhere: its exit is not dispatched yet.
    ASSERT_EQ(kill(first, SIGKILL), 0);
    for (int i = 0; i < 30000 && !processEnded(first); ++i) usleep(1000);
    ASSERT_TRUE(processEnded(first));
    ASSERT_EQ(launcher.helperProcessId(), first);

    // The question finds the port closed: the request goes to a new helper.
    int ran2 = 0;
    launcher.whenListening(program, Check::Recheck, 60s, [&ran2] { ++ran2; });
    EXPECT_EQ(ran2, 0);
    ASSERT_TRUE(runUntil([&] { return ran2 == 1; }, 30s));
    EXPECT_NE(launcher.helperProcessId(), 0);
    EXPECT_NE(launcher.helperProcessId(), first);
    EXPECT_TRUE(launcher.isListening());
    launcher.stop();
}

}  // namespace
