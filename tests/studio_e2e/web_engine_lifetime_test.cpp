// SPDX-License-Identifier: Apache-2.0
// When the web engine exists: not at all on a native start, until the studio
// tab needs it; and again after its web process is killed, when the page is
// loaded anew and handed the current reading, also when the studio helper the
// app started was killed with it.
//
// Each test must start in a process where no web view has loaded a page yet,
// as ctest runs them.

#include "../platform/web_processes.h"
#include "app_fixture.h"
#include "native_tuple_json.h"

#include "kernel/pocket_cell_kernel.h"
#include "platform/button.h"
#include "platform/web_view.h"
#include "studio/studio_server.h"
#include "web/studio_service.h"

#include <nlohmann/json.hpp>

#include <csignal>
#include <optional>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;
using platform::testing::runUntil;

constexpr std::string_view webKitLibrary = "libwebkitgtk-6.0";

// The app on a fresh process, with the studio page's own record at hand.
class FreshAppScreen : public AppScreen {
protected:
    void SetUp() override {
        AppScreen::SetUp();
        ASSERT_FALSE(web_processes::mapsLibrary(webKitLibrary))
            << "WebKit is loaded already: run this test in a process of its own";
    }

    // The studio page's own record once it has received a tuple: null until then,
    // or while no page answers.
    nlohmann::json receivedState() {
        std::optional<std::optional<std::string>> text;
        Access::webView(c())->evaluateJavaScriptForText(
            R"JS(JSON.stringify((() => {
              const s = window.__halvaneStudio;
              if (!s || s.received === 0) return null;
              return { received: s.received, tuple: JSON.stringify(s.lastTuple),
                       marked: window.__marked === true, url: location.pathname + location.search };
            })()))JS",
            [&text](std::optional<std::string> t) { text = std::move(t); });
        if (!runUntil([&] { return text.has_value(); }, 10s) || !*text) return nullptr;
        return nlohmann::json::parse(**text, nullptr, false);
    }
    // Waits for a received state that satisfies accept.
    nlohmann::json waitForState(const std::function<bool(const nlohmann::json&)>& accept) {
        nlohmann::json state;
        runUntil([&] { return (state = receivedState()).is_object() && accept(state); }, 60s);
        return state;
    }
    // Marks the shown page, so that a page loaded anew is told apart from it.
    void markPage() {
        bool marked = false;
        Access::webView(c())->evaluateJavaScript("window.__marked = true", [&marked] { marked = true; });
        ASSERT_TRUE(runUntil([&] { return marked; }, 10s));
        ASSERT_EQ(receivedState().value("marked", false), true);
    }
};

class WebEngineLifetime : public FreshAppScreen {
protected:
    void SetUp() override {
        FreshAppScreen::SetUp();
        try {
            server_.start(HalvaneStudio::defaultPort);
        } catch (const std::runtime_error& error) {
            FAIL() << "the studio port 18788 must be free for this test: " << error.what();
        }
    }

    HalvaneStudio::StudioServer server_;
};

// The studio server is the helper the app starts itself.
class WebProcessAndHelper : public FreshAppScreen {
protected:
    void SetUp() override {
        FreshAppScreen::SetUp();
        ASSERT_FALSE(studioServerLauncher().isListening())
            << "something listens on 127.0.0.1:18788; this test needs the port closed";
        setenv("HALVANE_POCKET_CELL_STUDIO", HALVANE_STUDIO_BINARY, 1);
    }
    void TearDown() override {
        studioServerLauncher().stop();
        AppScreen::TearDown();
    }
};

TEST_F(WebEngineLifetime, NativeStartRunsNoWebKitUntilTheStudioTabLoadsItsPage) {
    launch({"--tab", "sensors", "--scenario", "seismic"});
    ASSERT_TRUE(platform::testing::waitForFrame(*window));
    ASSERT_TRUE(Access::webView(c()));
    const auto atStart = web_processes::descendants();
    EXPECT_TRUE(atStart.empty()) << web_processes::names(atStart);
    EXPECT_FALSE(web_processes::mapsLibrary(webKitLibrary));
    EXPECT_FALSE(web_processes::mapsLibrary("libjavascriptcoregtk"));

    platform::testing::tap(*Access::tabButtons(c()).at("studio"));
    const nlohmann::json page = waitForState([](const nlohmann::json&) { return true; });
    ASSERT_TRUE(page.is_object()) << "the studio page never reported a tuple";
    EXPECT_EQ(page["received"], 1);
    EXPECT_EQ(page["url"], "/halvane?scenario=seismic");
    EXPECT_EQ(page["tuple"], nativeTupleJson(PocketCellKernel::evaluateScenario("seismic")));
    // What was missing before is there now, seen the same way.
    EXPECT_TRUE(web_processes::mapsLibrary(webKitLibrary));
    EXPECT_NE(web_processes::find("WebKitWebProcess"), 0) << web_processes::names(web_processes::descendants());
}

// The web view is made after the window has drawn its first frames with the
// renderer GTK picked (GL where it can): each page must be received and drawn,
// and the native tab drawn again after it.
TEST_F(WebEngineLifetime, AlmanackStartOpensTheStudioThenTheHologramPageEachWithTheReading) {
    launch({"--scenario", "hurricane"});
    ASSERT_TRUE(platform::testing::waitForFrame(*window));
    ASSERT_EQ(Access::activeTab(c()), "almanack");
    ASSERT_FALSE(web_processes::mapsLibrary(webKitLibrary));
    const std::string tuple = nativeTupleJson(PocketCellKernel::evaluateScenario("hurricane"));

    const struct {
        const char* tab;
        const char* url;
    } pages[] = {{"studio", "/halvane?scenario=hurricane"}, {"hologram", "/ide"}};
    for (const auto& page : pages) {
        platform::testing::tap(*Access::tabButtons(c()).at(page.tab));
        const nlohmann::json state =
            waitForState([&](const nlohmann::json& s) { return s["url"] == page.url; });
        ASSERT_TRUE(state.is_object()) << page.tab << ": the page never reported a tuple";
        EXPECT_EQ(state["received"], 1) << page.tab;
        EXPECT_EQ(state["tuple"], tuple) << page.tab;
        EXPECT_TRUE(platform::testing::waitForFrame(*window)) << page.tab;
    }
    platform::testing::tap(*Access::tabButtons(c()).at("almanack"));
    EXPECT_TRUE(platform::testing::waitForFrame(*window));
    EXPECT_EQ(Access::activeTab(c()), "almanack");
}

TEST_F(WebEngineLifetime, KilledWebProcessReloadsTheStudioPageWithTheCurrentReading) {
    launch({"--tab", "studio", "--scenario", "hurricane"});
    ASSERT_TRUE(waitForState([](const nlohmann::json&) { return true; }).is_object());
    markPage();
    // A scenario change reaches the page only with its next load: here, the reload.
    Access::applyScenario(c(), "solar-flare");

    const pid_t webProcess = web_processes::find("WebKitWebProcess");
    ASSERT_NE(webProcess, 0) << web_processes::names(web_processes::descendants());
    ASSERT_EQ(kill(webProcess, SIGKILL), 0);

    const nlohmann::json page = waitForState([](const nlohmann::json& state) { return state["marked"] == false; });
    ASSERT_TRUE(page.is_object()) << "the page was not loaded again after its process was killed";
    EXPECT_EQ(page["received"], 1);
    EXPECT_EQ(page["url"], "/halvane?scenario=hurricane");
    EXPECT_EQ(page["tuple"], nativeTupleJson(PocketCellKernel::evaluateScenario("solar-flare")));
}

TEST_F(WebProcessAndHelper, HelperKilledWithTheWebProcessIsStartedAgainAndThePageReloadedWithTheCurrentReading) {
    launch({"--tab", "studio", "--scenario", "hurricane"});
    ASSERT_TRUE(waitForState([](const nlohmann::json&) { return true; }).is_object());
    markPage();
    Access::applyScenario(c(), "solar-flare");

    const int helper = studioServerLauncher().helperProcessId();
    ASSERT_NE(helper, 0);
    const pid_t webProcess = web_processes::find("WebKitWebProcess");
    ASSERT_NE(webProcess, 0) << web_processes::names(web_processes::descendants());
    // Killed together, as the system's out-of-memory killer might: the helper's
    // end may reach the app before or after the web process's.
    ASSERT_EQ(kill(helper, SIGKILL), 0);
    ASSERT_EQ(kill(webProcess, SIGKILL), 0);

    const nlohmann::json page = waitForState([](const nlohmann::json& state) { return state["marked"] == false; });
    ASSERT_TRUE(page.is_object()) << "the page was not loaded again after its process and the helper were killed";
    EXPECT_EQ(page["received"], 1);
    EXPECT_EQ(page["url"], "/halvane?scenario=hurricane");
    EXPECT_EQ(page["tuple"], nativeTupleJson(PocketCellKernel::evaluateScenario("solar-flare")));
    EXPECT_NE(studioServerLauncher().helperProcessId(), 0);
    EXPECT_NE(studioServerLauncher().helperProcessId(), helper);
}

}  // namespace
