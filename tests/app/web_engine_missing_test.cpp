// SPDX-License-Identifier: Apache-2.0
// The app when the web engine module cannot be loaded: the native screen works
// as ever, web loads fail quietly, and one line on stderr says why.
//
// The module is looked for once per process, so this file has a test program
// of its own, where it is never found.

#include "../platform/captured_stderr.h"
#include "app_fixture.h"

#include "platform/button.h"
#include "platform/label.h"
#include "platform/web_view.h"

#include <sstream>

namespace {

using namespace std::chrono_literals;
using platform::testing::runUntil;
using platform::testing::tap;

class WithoutWebEngine : public AppScreen {
protected:
    // Before the fixture starts GTK.
    static void SetUpTestSuite() {
        setenv("HALVANE_POCKET_CELL_WEB_ENGINE", "/nonexistent/halvane-pocket-cell-web-engine.so", 1);
    }
};

TEST_F(WithoutWebEngine, NativeScreenWorksAndWebLoadsFailQuietly) {
    CapturedStderr err;
    launch({"--tab", "sensors"});
    ASSERT_TRUE(platform::testing::waitForFrame(*window));
    platform::WebView& web = *Access::webView(c());
    std::vector<platform::LoadOutcome> outcomes;
    web.setLoadObserver([&outcomes](platform::LoadOutcome outcome) { outcomes.push_back(outcome); });

    // Scenario buttons render their reading.
    const std::string quietSeal = Access::sealBadgeLabel(c()).text();
    tap(*Access::scenarioButtons(c()).at("hurricane"));
    EXPECT_EQ(Access::activeScenario(c()), "hurricane");
    EXPECT_NE(Access::sealBadgeLabel(c()).text(), quietSeal);

    // The studio tab shows its pane; its load fails as a failed load does, and
    // so does a study page's.
    tap(*Access::tabButtons(c()).at("studio"));
    EXPECT_FALSE(Access::webContainer(c())->isHidden());
    EXPECT_TRUE(Access::scrollContainer(c()).isHidden());
    ASSERT_TRUE(runUntil([&] { return outcomes.size() == 1; }, 10s));
    ASSERT_TRUE(web.lastRequest());
    EXPECT_EQ(web.lastRequest()->url.absoluteString(), "http://127.0.0.1:18788/halvane?scenario=hurricane");
    auto* study = dynamic_cast<platform::Button*>(Access::webStudyBar(c()).arrangedSubviews().front().get());
    ASSERT_NE(study, nullptr);
    tap(*study);
    ASSERT_TRUE(runUntil([&] { return outcomes.size() == 2; }, 10s));
    EXPECT_EQ(outcomes, (std::vector<platform::LoadOutcome>{platform::LoadOutcome::Failed, platform::LoadOutcome::Failed}));
    std::optional<std::optional<std::string>> script;
    web.evaluateJavaScriptForText("6 * 7", [&script](std::optional<std::string> text) { script = text; });
    ASSERT_TRUE(runUntil([&] { return script.has_value(); }, 10s));
    EXPECT_EQ(*script, std::nullopt);

    // Back on a native tab, the screen draws as before.
    tap(*Access::tabButtons(c()).at("almanack"));
    EXPECT_FALSE(Access::scrollContainer(c()).isHidden());
    EXPECT_TRUE(Access::webContainer(c())->isHidden());
    EXPECT_TRUE(platform::testing::waitForFrame(*window));

    // Other lines may say why no studio server started; this one comes once.
    std::vector<std::string> ours;
    std::istringstream lines(err.text());
    for (std::string line; std::getline(lines, line);)
        if (line.find("web view") != std::string::npos) ours.push_back(line);
    EXPECT_EQ(ours, std::vector<std::string>{"halvane-pocket-cell: web view unavailable: no web engine module (looked "
                                             "for /nonexistent/halvane-pocket-cell-web-engine.so)"});
}

}  // namespace
