// SPDX-License-Identifier: Apache-2.0
// The studio server the app starts itself when a web tab needs it and nothing
// listens on the studio port; what a helper that cannot start leaves behind;
// and a stopped helper, replaced for the next load.

#include "app_fixture.h"
#include "native_tuple_json.h"
#include "studio_page_probe.h"

#include "kernel/pocket_cell_kernel.h"
#include "platform/diagnostics.h"
#include "platform/web_view.h"
#include "tests/support/stopped_process.h"
#include "web/studio_service.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <csignal>
#include <cstdlib>

#include <chrono>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

class StudioHelper : public AppScreen {
protected:
    void SetUp() override {
        AppScreen::SetUp();
        ASSERT_FALSE(studioServerLauncher().isListening())
            << "something listens on 127.0.0.1:18788; these tests need the port closed";
    }
    void TearDown() override {
        studioServerLauncher().stop();
        AppScreen::TearDown();
    }

    // Starts on the studio tab with the helper serving its page, then stops
    // the helper and watches the loads from there. The stopped helper's id,
    // or 0 after a failure.
    int stopHelperAfterTheFirstPage(std::vector<platform::LoadOutcome>& outcomes) {
        setenv("HALVANE_POCKET_CELL_STUDIO", HALVANE_STUDIO_BINARY, 1);
        launch({"--tab", "studio", "--scenario", "seismic"});
        platform::WebView& web = *Access::webView(c());
        if (!platform::testing::runUntil([&] { return studioPageTuple(web).has_value(); }, 30s)) {
            ADD_FAILURE() << "the studio page never reported a tuple";
            return 0;
        }
        const int stopped = studioServerLauncher().helperProcessId();
        if (stopped == 0 || !platform::testing::stopProcess(stopped)) {
            ADD_FAILURE() << "no helper to stop";
            return 0;
        }
        web.setLoadObserver([&outcomes](platform::LoadOutcome outcome) { outcomes.push_back(outcome); });
        return stopped;
    }
};

TEST_F(StudioHelper, StudioTabStartsTheServerAndTheBridgeCallArrives) {
    setenv("HALVANE_POCKET_CELL_STUDIO", HALVANE_STUDIO_BINARY, 1);
    launch({"--tab", "studio", "--scenario", "seismic"});
    platform::WebView& web = *Access::webView(c());
    // The load waits on the main loop for the server; start-up did not block on it.
    EXPECT_FALSE(web.lastRequest());
    EXPECT_NE(studioServerLauncher().helperProcessId(), 0);

    std::optional<std::string> tuple;
    ASSERT_TRUE(platform::testing::runUntil([&] { return (tuple = studioPageTuple(web)).has_value(); }, 30s))
        << "the studio page never reported a tuple";
    EXPECT_EQ(*tuple, nativeTupleJson(PocketCellKernel::evaluateScenario("seismic")));
    EXPECT_EQ(web.lastRequest()->url.absoluteString(), "http://127.0.0.1:18788/halvane?scenario=seismic");

    // The next load asks the server, which answers: the load goes out to the same server.
    const int helper = studioServerLauncher().helperProcessId();
    Access::switchTab(c(), "hologram");
    EXPECT_TRUE(platform::testing::runUntil(
        [&] { return web.lastRequest()->url.absoluteString() == "http://127.0.0.1:18788/ide#study-65"; }, 30s));
    EXPECT_EQ(studioServerLauncher().helperProcessId(), helper);

    studioServerLauncher().stop();
    EXPECT_EQ(studioServerLauncher().helperProcessId(), 0);
    EXPECT_FALSE(studioServerLauncher().isListening());
}

TEST_F(StudioHelper, HelperThatCannotStartLeavesThePaneEmptyAndTheAppRunningAndSaysWhyOnlyWhenAsked) {
    const auto script = [this](const std::string& name, const std::string& body) {
        const std::string path = tmpDir + "/" + name;
        std::ofstream(path) << "#!/bin/sh\n" << body;
        chmod(path.c_str(), 0755);
        return path;
    };
    const struct {
        const char* name;
        std::string helper;
        std::string reason;  // in the app's diagnostic line
    } cases[] = {
        {"missing", tmpDir + "/no-such-helper", "No such file or directory"},
        {"none named", "", "did not start: not found"},
        {"exits at once", script("failing", "echo 'port taken' >&2\nexit 3\n"), "exited with status 3 (port taken)"},
        {"announces another port", script("elsewhere", "echo http://127.0.0.1:1\nexec sleep 600\n"),
         "announced \"http://127.0.0.1:1\", not http://127.0.0.1:18788"},
    };
    // GLib reads G_MESSAGES_DEBUG at every record. The fixture added it before GTK
    // started; here it is only overwritten, never removed.
    for (const auto& t : cases) {
        for (const bool debug : {false, true}) {
            const std::string name = std::string(t.name) + (debug ? ", diagnostics on" : ", by default");
            setenv("G_MESSAGES_DEBUG", debug ? platform::diagnosticsLogDomain : "", 1);
            setenv("HALVANE_POCKET_CELL_STUDIO", t.helper.c_str(), 1);
            launch({"--scenario", "hurricane"});
            platform::WebView& web = *Access::webView(c());
            int scripts = 0;
            web.setScriptObserver([&scripts] { ++scripts; });
            std::vector<platform::LoadOutcome> outcomes;
            web.setLoadObserver([&outcomes](platform::LoadOutcome outcome) { outcomes.push_back(outcome); });

            // GLib writes debug records on standard output unless told otherwise: both are read.
            ::testing::internal::CaptureStderr();
            ::testing::internal::CaptureStdout();
            Access::switchTab(c(), "studio");
            const bool settled = platform::testing::runUntil([&] { return !outcomes.empty(); }, 30s);
            const std::string written =
                ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
            ASSERT_TRUE(settled) << name;

            EXPECT_EQ(outcomes, std::vector<platform::LoadOutcome>{platform::LoadOutcome::Failed}) << name;
            EXPECT_EQ(scripts, 0) << name;
            // Other libraries may warn here (no session bus, say): only the app's own line is looked for.
            const bool said = written.find("studio server") != std::string::npos;
            EXPECT_EQ(said, debug) << name << ": " << written;
            if (debug) {
                EXPECT_NE(written.find(t.reason), std::string::npos) << name << ": " << written;
            }
            EXPECT_EQ(studioServerLauncher().helperProcessId(), 0) << name << ": a helper was left running";
            EXPECT_TRUE(window->isVisible()) << name;
            EXPECT_FALSE(Access::webContainer(c())->isHidden()) << name;
            EXPECT_EQ(Access::activeTab(c()), "studio") << name;
            web.setScriptObserver({});
            web.setLoadObserver({});
        }
    }
    setenv("G_MESSAGES_DEBUG", "", 1);
}

// Stopped, it still completes connects from its listen queue: only the load's
// timeout tells. A timeout of one second stands for the pane's 60 s; a stopped
// server cannot answer within either.
TEST_F(StudioHelper, StoppedHelperIsReplacedAndTheNextLoadShowsThePageWithTheCurrentReading) {
    std::vector<platform::LoadOutcome> outcomes;
    const int stopped = stopHelperAfterTheFirstPage(outcomes);
    ASSERT_NE(stopped, 0);
    platform::WebView& web = *Access::webView(c());
    web.loadRequest(platform::URLRequest(*platform::URL::fromString("http://127.0.0.1:18788/ide#study-60"),
                                         platform::URLRequestCachePolicy::UseProtocolCachePolicy, 1s));
    ASSERT_TRUE(platform::testing::runUntil([&] { return !outcomes.empty(); }, 30s));
    web.setLoadObserver({});
    EXPECT_EQ(outcomes, std::vector<platform::LoadOutcome>{platform::LoadOutcome::Failed});
    EXPECT_TRUE(platform::testing::runUntil([&] { return kill(stopped, 0) != 0; }, 30s))
        << "the stopped helper was left behind";

    Access::applyScenario(c(), "solar-flare");
    Access::switchTab(c(), "studio");
    const std::string expected = nativeTupleJson(PocketCellKernel::evaluateScenario("solar-flare"));
    ASSERT_TRUE(platform::testing::runUntil([&] { return studioPageTuple(web) == expected; }, 60s))
        << "the next load did not show the page with the current reading";
    EXPECT_EQ(web.lastRequest()->url.absoluteString(), "http://127.0.0.1:18788/halvane?scenario=solar-flare");
    EXPECT_NE(studioServerLauncher().helperProcessId(), 0);
    EXPECT_NE(studioServerLauncher().helperProcessId(), stopped);
}

// A stopped helper still completes connects, so only asking it tells: a web
// tab's tap, or the reload after the web process ended, finds it, and the page
// comes from its replacement with the reading current by then. How long that
// took is printed, for the record; it is not what the test checks. Each case
// runs in a process of its own, so no web process of an earlier one is about.
class StoppedHelper : public StudioHelper, public ::testing::WithParamInterface<bool> {};

TEST_P(StoppedHelper, IsFoundByTheNextWebTapOrCrashReloadAndReplaced) {
    const bool webProcessKilled = GetParam();
    std::vector<platform::LoadOutcome> outcomes;
    const int stopped = stopHelperAfterTheFirstPage(outcomes);
    ASSERT_NE(stopped, 0);
    platform::WebView& web = *Access::webView(c());
    Access::applyScenario(c(), "solar-flare");
    const auto start = std::chrono::steady_clock::now();
    if (webProcessKilled) {
        // The page shown was loaded with the seismic reading; the reload brings the current one.
        ASSERT_GT(killWebProcesses(), 0) << web_processes::names(web_processes::descendants());
    } else {
        Access::switchTab(c(), "studio");
    }
    const std::string expected = nativeTupleJson(PocketCellKernel::evaluateScenario("solar-flare"));
    ASSERT_TRUE(platform::testing::runUntil([&] { return studioPageTuple(web) == expected; }, 60s))
        << "the page with the current reading did not come back";
    std::printf("stopped helper, %s: page with the current reading after %lld ms\n",
                webProcessKilled ? "web process killed" : "web tab tapped",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - start)
                                           .count()));
    // The reload loads the same request again; the bridge brings the current reading.
    EXPECT_EQ(web.lastRequest()->url.absoluteString(),
              std::string("http://127.0.0.1:18788/halvane?scenario=") + (webProcessKilled ? "seismic" : "solar-flare"));
    EXPECT_NE(studioServerLauncher().helperProcessId(), 0);
    EXPECT_NE(studioServerLauncher().helperProcessId(), stopped);
    EXPECT_TRUE(platform::testing::runUntil([&] { return kill(stopped, 0) != 0; }, 30s))
        << "the stopped helper was left behind";
    // The request waited for the answer: it went to the new helper only, once.
    EXPECT_EQ(outcomes, std::vector<platform::LoadOutcome>{platform::LoadOutcome::Finished});
    web.setLoadObserver({});
    studioServerLauncher().stop();
}

INSTANTIATE_TEST_SUITE_P(WebTabOrCrash, StoppedHelper, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "WebProcessKilled" : "WebTabTapped";
                         });

}  // namespace
