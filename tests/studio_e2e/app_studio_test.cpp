// SPDX-License-Identifier: Apache-2.0
// The app against the real studio server on its compiled-in port: the studio
// page it opens receives exactly the reading of the launch scenario.

#include "app_fixture.h"
#include "native_tuple_json.h"

#include "kernel/pocket_cell_kernel.h"
#include "platform/web_view.h"
#include "studio/studio_server.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

TEST_F(AppScreen, StudioTabHandsTheLaunchScenarioToTheRealStudioPage) {
    HalvaneStudio::StudioServer server;
    try {
        server.start(HalvaneStudio::defaultPort);
    } catch (const std::runtime_error& error) {
        FAIL() << "the studio port 18788 must be free for this test; run the suite in a private network "
                  "namespace (scripts/test does so with unshare -n when it can): "
               << error.what();
    }

    launch({"--tab", "studio", "--scenario", "seismic"});
    platform::WebView& web = *Access::webView(c());
    // Asked for in one evaluation once the page holds a tuple; null until then.
    const std::string probe = R"JS(JSON.stringify((() => {
      const s = window.__halvaneStudio;
      if (!s || s.received === 0) return null;
      return { received: s.received, error: s.lastError, tuple: JSON.stringify(s.lastTuple),
               types: Object.values(s.lastTuple).map((v) => typeof v + (Number.isInteger(v) ? ' integer' : '')),
               seal: document.getElementById('seal').textContent,
               match: document.getElementById('scenario-match').className,
               url: location.pathname + location.search };
    })()))JS";
    nlohmann::json page;
    const bool received = platform::testing::runUntil(
        [&] {
            std::optional<std::optional<std::string>> text;
            web.evaluateJavaScriptForText(probe, [&text](std::optional<std::string> t) { text = std::move(t); });
            if (!platform::testing::runUntil([&] { return text.has_value(); }, 5s) || !*text) return false;
            page = nlohmann::json::parse(**text, nullptr, false);
            return page.is_object();
        },
        30s);
    ASSERT_TRUE(received) << "the studio page never reported a tuple";

    const auto seismic = PocketCellKernel::evaluateScenario("seismic");
    EXPECT_EQ(page["url"], "/halvane?scenario=seismic");
    EXPECT_EQ(page["received"], 1);
    EXPECT_EQ(page["error"], nullptr);
    // The page's own copy keeps the bridge's member order; it checked each value's type on the way in.
    EXPECT_EQ(page["tuple"], nativeTupleJson(seismic));
    std::vector<std::string> types(10, "number integer");
    types[0] = "string";
    EXPECT_EQ(page["types"], types);
    EXPECT_EQ(page["seal"], seismic.sealFnv1a64Hex());
    // The seal the page shows is the one on the native tuple card.
    EXPECT_TRUE(Access::sealBadgeLabel(c()).text().ends_with("seal_fnv1a64=" + page.value("seal", std::string())));
    EXPECT_EQ(page["match"], "ok");
}

}  // namespace
