// SPDX-License-Identifier: Apache-2.0
// The studio server the app starts itself when a web tab needs it and nothing
// listens on the studio port; and what a helper that cannot start leaves behind.

#include "app_fixture.h"
#include "native_tuple_json.h"

#include "kernel/pocket_cell_kernel.h"
#include "platform/web_view.h"
#include "web/studio_service.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>

namespace {

using namespace std::chrono_literals;

// The tuple the studio page holds, as the page reports it; nothing until it has one.
std::optional<std::string> studioPageTuple(platform::WebView& web) {
    std::optional<std::optional<std::string>> text;
    web.evaluateJavaScriptForText(
        "(() => { const s = window.__halvaneStudio;"
        " return s && s.received > 0 ? JSON.stringify(s.lastTuple) : ''; })()",
        [&text](std::optional<std::string> t) { text = std::move(t); });
    if (!platform::testing::runUntil([&] { return text.has_value(); }, 5s) || !*text || (*text)->empty())
        return std::nullopt;
    return **text;
}

class StudioHelper : public AppScreen {
protected:
    void SetUp() override {
        AppScreen::SetUp();
        ASSERT_FALSE(studioServerLauncher().isListening())
            << "something listens on 127.0.0.1:18788; these tests need the port closed";
    }
    void TearDown() override {
        studioServerLauncher().stop();
        unsetenv("HALVANE_POCKET_CELL_STUDIO");
        AppScreen::TearDown();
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

    // The next load finds the server listening and goes out at once, to the same server.
    const int helper = studioServerLauncher().helperProcessId();
    Access::switchTab(c(), "hologram");
    EXPECT_EQ(web.lastRequest()->url.absoluteString(), "http://127.0.0.1:18788/ide#study-65");
    EXPECT_EQ(studioServerLauncher().helperProcessId(), helper);

    studioServerLauncher().stop();
    EXPECT_EQ(studioServerLauncher().helperProcessId(), 0);
    EXPECT_FALSE(studioServerLauncher().isListening());
}

TEST_F(StudioHelper, HelperThatCannotStartLeavesThePaneEmptyAndTheAppRunning) {
    // A helper that runs but never listens.
    const std::string silent = tmpDir + "/silent-helper";
    {
        std::ofstream script(silent);
        script << "#!/bin/sh\nexec sleep 600\n";
    }
    chmod(silent.c_str(), 0755);
    const struct {
        const char* name;
        std::string helper;
        std::string reason;  // in the one line on standard error
    } cases[] = {
        {"missing", tmpDir + "/no-such-helper", "No such file or directory"},
        {"none named", "", "did not start: not found"},
        {"exits at once", "/bin/false", "exited with status 1"},
        {"never listens", silent, "did not listen on 127.0.0.1:18788 within 2000 ms"},
    };
    for (const auto& t : cases) {
        setenv("HALVANE_POCKET_CELL_STUDIO", t.helper.c_str(), 1);
        launch({"--scenario", "hurricane"});
        platform::WebView& web = *Access::webView(c());
        int scripts = 0;
        web.setScriptObserver([&scripts] { ++scripts; });
        std::vector<platform::LoadOutcome> outcomes;
        web.setLoadObserver([&outcomes](platform::LoadOutcome outcome) { outcomes.push_back(outcome); });

        ::testing::internal::CaptureStderr();
        Access::switchTab(c(), "studio");
        const bool settled = platform::testing::runUntil([&] { return !outcomes.empty(); }, 30s);
        const std::string errors = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(settled) << t.name;

        EXPECT_EQ(outcomes, std::vector<platform::LoadOutcome>{platform::LoadOutcome::Failed}) << t.name;
        EXPECT_EQ(scripts, 0) << t.name;
        // One line of the app's own; GTK and the web process may add theirs.
        std::istringstream lines(errors);
        int ownLines = 0;
        for (std::string line; std::getline(lines, line);) ownLines += line.find("studio server") != std::string::npos;
        EXPECT_EQ(ownLines, 1) << t.name << ": " << errors;
        EXPECT_NE(errors.find(t.reason), std::string::npos) << t.name << ": " << errors;
        EXPECT_EQ(studioServerLauncher().helperProcessId(), 0) << t.name << ": a helper was left running";
        EXPECT_TRUE(window->isVisible()) << t.name;
        EXPECT_FALSE(Access::webContainer(c())->isHidden()) << t.name;
        EXPECT_EQ(Access::activeTab(c()), "studio") << t.name;
        web.setScriptObserver({});
        web.setLoadObserver({});
    }
}

}  // namespace
