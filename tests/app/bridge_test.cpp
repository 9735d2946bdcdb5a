// The bridge end to end: a loopback server on the studio port serves a page
// whose bridge object reports every tuple it receives back to the server.

#include "app_fixture.h"
#include "kernel/pocket_cell_kernel.h"

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <thread>

namespace {

constexpr std::string_view bridgePage =
    "<!doctype html><html><body><script>"
    "window.__zorivePocketBridge = { ingestNativeTuple(t) {"
    " fetch('/tuple?' + encodeURIComponent(JSON.stringify(t))); } };"
    "</script></body></html>";

std::string percentDecode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Serves the studio port; its port is the one under test, so a busy port skips the test.
class BridgePageServer {
public:
    bool start() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(18788);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd_, 16) != 0) return false;
        thread_ = std::thread([this] { serve(); });
        return true;
    }

    ~BridgePageServer() {
        if (fd_ < 0) return;
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        if (thread_.joinable()) thread_.join();
    }

    std::vector<nlohmann::json> tuples() const {
        std::lock_guard lock(mutex_);
        return tuples_;
    }

private:
    void serve() {
        for (;;) {
            const int client = accept(fd_, nullptr, nullptr);
            if (client < 0) return;
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = read(client, buffer, sizeof buffer);
                if (n <= 0) break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            const std::size_t start = request.find(' ') + 1;
            const std::string path = request.substr(start, request.find(' ', start) - start);
            std::string body;
            if (path.starts_with("/tuple?")) {
                std::lock_guard lock(mutex_);
                tuples_.push_back(nlohmann::json::parse(percentDecode(path.substr(7)), nullptr, false));
            } else if (path.starts_with("/halvane")) {
                body = bridgePage;
            }
            const std::string response = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n"
                                         "Content-Length: " +
                                         std::to_string(body.size()) + "\r\n\r\n" + body;
            [[maybe_unused]] const ssize_t written = write(client, response.data(), response.size());
            close(client);
        }
    }

    int fd_ = -1;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<nlohmann::json> tuples_;
};

TEST_F(AppScreen, FinishedLoadHandsTheCurrentReadingToThePage) {
    BridgePageServer server;
    if (!server.start()) GTEST_SKIP() << "port 18788 is in use";

    launch({"--tab", "studio", "--scenario", "seismic"});
    ASSERT_TRUE(platform::testing::runUntil([&] { return server.tuples().size() == 1; }, std::chrono::seconds(20)));
    const auto seismic = PocketCellKernel::evaluateScenario("seismic");
    nlohmann::json tuple = server.tuples()[0];
    EXPECT_EQ(tuple.size(), 10u);
    EXPECT_EQ(tuple["source"], "IOS_SIMULATOR_SWIFT64_" + std::string(seismic.scenarioTag()));
    EXPECT_EQ(tuple["pMpa"], 101180000);
    EXPECT_EQ(tuple["xEcef"], -2701492000);
    EXPECT_EQ(tuple["tauMs"], 1792668000000);
    EXPECT_EQ(tuple["goertzelNum"], 310);
    EXPECT_EQ(tuple["goertzelDen"], 547);

    // The reading is read when the load finishes, not when it was requested.
    Access::switchTab(c(), "studio");
    Access::applyScenario(c(), "sky-shield");
    ASSERT_TRUE(platform::testing::runUntil([&] { return server.tuples().size() == 2; }, std::chrono::seconds(20)));
    tuple = server.tuples()[1];
    EXPECT_EQ(tuple["source"], "IOS_SIMULATOR_SWIFT64_" +
                                   std::string(PocketCellKernel::evaluateScenario("sky-shield").scenarioTag()));
    EXPECT_EQ(tuple["pMpa"], 106410000);
}

}  // namespace
