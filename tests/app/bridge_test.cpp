// SPDX-License-Identifier: Apache-2.0
// The bridge end to end: a loopback server on the studio port serves a page
// whose bridge object reports every tuple it receives back to the server, or a
// page whose bridge is missing or broken.

#include "app_fixture.h"
#include "kernel/pocket_cell_kernel.h"
#include "native_tuple_json.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

constexpr std::string_view bridgePage =
    "<!doctype html><html><body><script>"
    "window.received = [];"
    "window.__zorivePocketBridge = { ingestNativeTuple(t) {"
    " window.received.push(JSON.stringify(t));"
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

// Serves the studio port, the app's compiled-in one.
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

    // The page served for /halvane from now on.
    void setPage(std::string page) {
        std::lock_guard lock(mutex_);
        page_ = std::move(page);
    }

    ~BridgePageServer() {
        if (fd_ < 0) return;
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        if (thread_.joinable()) thread_.join();
        // Connections WebKit holds open without a request end here too.
        for (const int client : clients_) shutdown(client, SHUT_RDWR);
        for (std::thread& worker : workers_) worker.join();
        for (const int client : clients_) close(client);
    }

    // Each tuple as the page's JSON.stringify wrote it.
    std::vector<std::string> tuples() const {
        std::lock_guard lock(mutex_);
        return tuples_;
    }

private:
    // Each connection on a thread of its own: WebKit may open one and send
    // nothing on it while its request goes on another.
    void serve() {
        for (;;) {
            const int client = accept(fd_, nullptr, nullptr);
            if (client < 0) return;
            clients_.push_back(client);
            workers_.emplace_back([this, client] { answer(client); });
        }
    }

    void answer(int client) {
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = read(client, buffer, sizeof buffer);
            if (n <= 0) return;
            request.append(buffer, static_cast<std::size_t>(n));
        }
        const std::size_t start = request.find(' ') + 1;
        const std::string path = request.substr(start, request.find(' ', start) - start);
        std::string body;
        if (path.starts_with("/tuple?")) {
            std::lock_guard lock(mutex_);
            tuples_.push_back(percentDecode(path.substr(7)));
        } else if (path.starts_with("/halvane")) {
            std::lock_guard lock(mutex_);
            body = page_;
        }
        const std::string response = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n"
                                     "Content-Length: " +
                                     std::to_string(body.size()) + "\r\n\r\n" + body;
        [[maybe_unused]] const ssize_t written = write(client, response.data(), response.size());
        shutdown(client, SHUT_WR);
    }

    int fd_ = -1;
    std::thread thread_;
    // Only the accepting thread adds to these; the destructor reads them after joining it.
    std::vector<int> clients_;
    std::vector<std::thread> workers_;
    mutable std::mutex mutex_;
    std::string page_{bridgePage};
    std::vector<std::string> tuples_;
};

// The suite runs in a private network namespace, where nothing else can hold the port.
constexpr const char* studioPortAdvice =
    "127.0.0.1:18788 is held by another process; run the suite in a private network namespace "
    "(scripts/test does so with unshare -n when it can)";

bool somethingListensOnTheStudioPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(18788);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool listening = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return listening;
}

// Counts the scripts the app's web view has finished; the bridge script is the
// only one the app runs, once per finished load.
struct ScriptCount {
    explicit ScriptCount(platform::WebView& web) : web(web) {
        web.setScriptObserver([this] { ++count; });
    }
    ~ScriptCount() { web.setScriptObserver({}); }
    platform::WebView& web;
    int count = 0;
};

std::optional<std::string> pageText(platform::WebView& web, const std::string& script) {
    std::optional<std::optional<std::string>> result;
    web.evaluateJavaScriptForText(script, [&result](std::optional<std::string> text) { result = std::move(text); });
    if (!platform::testing::runUntil([&] { return result.has_value(); }, std::chrono::seconds(5))) return "(timeout)";
    return *result;
}

TEST_F(AppScreen, FinishedLoadHandsTheCurrentReadingToThePage) {
    BridgePageServer server;
    ASSERT_TRUE(server.start()) << studioPortAdvice;

    launch({"--tab", "studio", "--scenario", "seismic"});
    ASSERT_TRUE(platform::testing::runUntil([&] { return server.tuples().size() == 1; }, std::chrono::seconds(20)));
    // Member order, types and values, exactly as the page's bridge received them.
    EXPECT_EQ(server.tuples()[0], nativeTupleJson(PocketCellKernel::evaluateScenario("seismic")));

    // The reading is read when the load finishes, not when it was requested.
    Access::switchTab(c(), "studio");
    Access::applyScenario(c(), "sky-shield");
    ASSERT_TRUE(platform::testing::runUntil([&] { return server.tuples().size() == 2; }, std::chrono::seconds(20)));
    EXPECT_EQ(server.tuples()[1], nativeTupleJson(PocketCellKernel::evaluateScenario("sky-shield")));
}

TEST_F(AppScreen, PageWithoutAWorkingBridgeLeavesTheAppAsItWas) {
    BridgePageServer server;
    ASSERT_TRUE(server.start()) << studioPortAdvice;
    launch({"--scenario", "hurricane"});
    platform::WebView& web = *Access::webView(c());
    ScriptCount scripts(web);
    const auto hurricane = PocketCellKernel::evaluateScenario("hurricane");
    const std::string sealText = Access::sealBadgeLabel(c()).text();

    const struct {
        const char* name;
        const char* page;
        const char* probe;  // what the page shows afterwards
        const char* expected;
    } cases[] = {
        {"no bridge object", "<!doctype html><body>plain</body>",
         "typeof window.__zorivePocketBridge + ' ' + document.body.textContent", "undefined plain"},
        {"bridge without a method", "<!doctype html><body><script>window.__zorivePocketBridge = {};</script>",
         "JSON.stringify(window.__zorivePocketBridge)", "{}"},
        {"method that throws",
         "<!doctype html><body><script>window.__zorivePocketBridge = { ingestNativeTuple(t) {"
         " window.calls = (window.calls || 0) + 1; throw new Error('page fault'); } };</script>",
         "String(window.calls)", "1"},
    };
    for (const auto& t : cases) {
        server.setPage(t.page);
        const int before = scripts.count;
        Access::switchTab(c(), "studio");
        ASSERT_TRUE(platform::testing::runUntil([&] { return scripts.count > before; }, std::chrono::seconds(20)))
            << t.name;
        EXPECT_EQ(pageText(web, t.probe), t.expected) << t.name;
        EXPECT_TRUE(window->isVisible()) << t.name;
        EXPECT_EQ(Access::activeTab(c()), "studio") << t.name;
        EXPECT_EQ(Access::activeScenario(c()), "hurricane") << t.name;
        EXPECT_EQ(Access::currentReading(c()), hurricane) << t.name;
        EXPECT_EQ(Access::sealBadgeLabel(c()).text(), sealText) << t.name;
        EXPECT_FALSE(Access::webContainer(c())->isHidden()) << t.name;
        EXPECT_TRUE(server.tuples().empty()) << t.name;
    }

    // The next page with a working bridge still gets the tuple.
    server.setPage(std::string(bridgePage));
    Access::switchTab(c(), "studio");
    ASSERT_TRUE(platform::testing::runUntil([&] { return server.tuples().size() == 1; }, std::chrono::seconds(20)));
    EXPECT_EQ(server.tuples()[0], nativeTupleJson(hurricane));
}

TEST_F(AppScreen, NoServerLeavesThePaneUpWithoutAFinishedLoad) {
    ASSERT_FALSE(somethingListensOnTheStudioPort()) << studioPortAdvice;
    launch({"--scenario", "seismic"});
    platform::WebView& web = *Access::webView(c());
    ScriptCount scripts(web);
    std::vector<platform::LoadOutcome> outcomes;
    web.setLoadObserver([&outcomes](platform::LoadOutcome outcome) { outcomes.push_back(outcome); });

    Access::switchTab(c(), "studio");
    ASSERT_TRUE(platform::testing::runUntil([&] { return !outcomes.empty(); }, std::chrono::seconds(20)));
    // A failed load reaches no finished-load callback, so no bridge script runs.
    EXPECT_EQ(outcomes, std::vector<platform::LoadOutcome>{platform::LoadOutcome::Failed});
    EXPECT_EQ(scripts.count, 0);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(Access::webContainer(c())->isHidden());
    EXPECT_TRUE(Access::scrollContainer(c()).isHidden());
    EXPECT_EQ(Access::activeScenario(c()), "seismic");
    ASSERT_TRUE(platform::testing::waitForFrame(*window));

    // Once a server answers, the next load finishes and runs the one bridge
    // script; loads are reported in order, so nothing late came of the failure.
    BridgePageServer server;
    ASSERT_TRUE(server.start()) << studioPortAdvice;
    Access::switchTab(c(), "studio");
    ASSERT_TRUE(platform::testing::runUntil([&] { return server.tuples().size() == 1; }, std::chrono::seconds(20)));
    EXPECT_EQ(outcomes, (std::vector<platform::LoadOutcome>{platform::LoadOutcome::Failed,
                                                            platform::LoadOutcome::Finished}));
    EXPECT_EQ(pageText(web, "String(window.received.length)"), "1");
    EXPECT_EQ(scripts.count, 2);
}

TEST_F(AppScreen, ScenarioChangedAfterALoadReachesThePageOnlyWithTheNextLoad) {
    BridgePageServer server;
    ASSERT_TRUE(server.start()) << studioPortAdvice;
    launch({"--tab", "studio", "--scenario", "seismic"});
    ASSERT_TRUE(platform::testing::runUntil([&] { return server.tuples().size() == 1; }, std::chrono::seconds(20)));
    platform::WebView& web = *Access::webView(c());
    // Scripts run and complete in order: after this probe no bridge call is in flight.
    ASSERT_EQ(pageText(web, "String(window.received.length)"), "1");
    ScriptCount scripts(web);

    Access::applyScenario(c(), "sky-shield");
    Access::applyScenario(c(), "solar-flare");
    // Whatever the changes sent to the page has run before this probe.
    EXPECT_EQ(pageText(web, "window.received.join('|')"), nativeTupleJson(PocketCellKernel::evaluateScenario("seismic")));
    EXPECT_EQ(scripts.count, 1);

    Access::switchTab(c(), "studio");
    ASSERT_TRUE(platform::testing::runUntil([&] { return server.tuples().size() == 2; }, std::chrono::seconds(20)));
    EXPECT_EQ(server.tuples()[1], nativeTupleJson(PocketCellKernel::evaluateScenario("solar-flare")));
    EXPECT_EQ(pageText(web, "window.received.join('|')"),
              nativeTupleJson(PocketCellKernel::evaluateScenario("solar-flare")));
}

}  // namespace
