// SPDX-License-Identifier: Apache-2.0
// The bridge end to end: a loopback server on the studio port serves a page
// whose bridge object reports every tuple it receives back to the server, or a
// page whose bridge is missing or broken.

#include "app_fixture.h"
#include "kernel/pocket_cell_kernel.h"
#include "native_tuple_json.h"
#include "tests/support/page_server.h"
#include "web/web_paths.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <vector>

namespace {

constexpr std::string_view bridgePage =
    "<!doctype html><html><body><script>"
    "window.received = [];"
    "window.__zorivePocketBridge = { ingestNativeTuple(t) {"
    " window.received.push(JSON.stringify(t));"
    " fetch('/tuple?tuple=' + encodeURIComponent(JSON.stringify(t))); } };"
    "</script></body></html>";

// The studio port, the app's compiled-in one, serving the page the app loads
// and taking the tuples the bridge page reports.
class BridgePageServer {
public:
    BridgePageServer() {
        setPage(std::string(bridgePage));
        server_.serve("/tuple", "");
    }
    bool listening() const { return server_.listening(); }

    // The page served for /halvane from now on.
    void setPage(std::string page) { server_.serve("/halvane", std::move(page)); }

    // Each tuple as the page's JSON.stringify wrote it.
    std::vector<std::string> tuples() const { return server_.queryValues("/tuple", "tuple"); }

private:
    platform::testing::PageServer server_{loopbackPort};
};

// The suite runs in a private network namespace, where nothing else can hold the port.
constexpr const char* studioPortAdvice =
    "127.0.0.1:18788 is held by another process; run the suite in a private network namespace "
    "(scripts/test does so with unshare -n when it can)";

bool somethingListensOnTheStudioPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(loopbackPort);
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
    ASSERT_TRUE(server.listening()) << studioPortAdvice;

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
    ASSERT_TRUE(server.listening()) << studioPortAdvice;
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
    ASSERT_TRUE(server.listening()) << studioPortAdvice;
    Access::switchTab(c(), "studio");
    ASSERT_TRUE(platform::testing::runUntil([&] { return server.tuples().size() == 1; }, std::chrono::seconds(20)));
    EXPECT_EQ(outcomes, (std::vector<platform::LoadOutcome>{platform::LoadOutcome::Failed,
                                                            platform::LoadOutcome::Finished}));
    EXPECT_EQ(pageText(web, "String(window.received.length)"), "1");
    EXPECT_EQ(scripts.count, 2);
}

TEST_F(AppScreen, ScenarioChangedAfterALoadReachesThePageOnlyWithTheNextLoad) {
    BridgePageServer server;
    ASSERT_TRUE(server.listening()) << studioPortAdvice;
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
