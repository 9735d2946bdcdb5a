// SPDX-License-Identifier: Apache-2.0
// The studio's real pages in a real web view: after the bridge script of each
// scenario, the page recomputes the kernel's seal and shows what it received.

#include "native_tuple_json.h"

#include "kernel/pocket_cell_kernel.h"
#include "platform/view_controller.h"
#include "platform/web_view.h"
#include "platform/window.h"
#include "studio/studio_server.h"
#include "tests/support/testing.h"
#include "web/native_tuple_script.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <string>

namespace {

using namespace std::chrono_literals;
using platform::testing::runUntil;

// What the page knows after the bridge script, gathered in one evaluation.
constexpr const char* pageReport = R"JS(JSON.stringify((() => {
  const s = window.__halvaneStudio, t = s.lastTuple;
  const text = (id) => { const e = document.getElementById(id); return e ? e.textContent : null; };
  const cls = (id) => { const e = document.getElementById(id); return e ? e.className : null; };
  return { received: s.received, error: s.lastError, tuple: JSON.stringify(t), seal: t && s.sealOf(t),
           shownSeal: text('seal'), status: cls('status'), locked: t && s.hazardLocked(t),
           match: cls('scenario-match'), figure: text('study-figure') };
})()))JS";

class StudioPage : public ::testing::Test {
protected:
    static void SetUpTestSuite() { platform::testing::initialize(); }

    void SetUp() override {
        port_ = server_.start(0);
        web_ = platform::WebView::create(platform::Rect{}, platform::WebViewConfiguration{true});
        web_->setTranslatesAutoresizingMaskIntoConstraints(false);
        web_->setLoadObserver([this](platform::LoadOutcome outcome) { outcomes_.push_back(outcome); });
        platform::View& root = controller_->view();
        root.addSubview(web_);
        platform::activateConstraints({web_->topAnchor().constraintEqualTo(root.topAnchor()),
                                       web_->leadingAnchor().constraintEqualTo(root.leadingAnchor()),
                                       web_->trailingAnchor().constraintEqualTo(root.trailingAnchor()),
                                       web_->bottomAnchor().constraintEqualTo(root.bottomAnchor())});
        window_ = std::make_unique<platform::Window>(platform::Rect{{0, 0}, {390, 844}});
        window_->setRootViewController(controller_);
        window_->makeKeyAndVisible();
        ASSERT_TRUE(platform::testing::waitForFrame(*window_));
    }

    void TearDown() override {
        web_->setLoadObserver({});
        window_.reset();
        web_.reset();
        controller_.reset();
    }

    // Loads the path and waits until the load has finished.
    bool load(const std::string& path) {
        const std::size_t before = outcomes_.size();
        const std::string url = "http://127.0.0.1:" + std::to_string(port_) + path;
        web_->loadRequest(platform::URLRequest(*platform::URL::fromString(url),
                                               platform::URLRequestCachePolicy::UseProtocolCachePolicy, 60s));
        return runUntil([&] { return outcomes_.size() > before; }, 20s) &&
               outcomes_.back() == platform::LoadOutcome::Finished;
    }

    bool run(const std::string& script) {
        bool done = false;
        web_->evaluateJavaScript(script, [&done] { done = true; });
        return runUntil([&] { return done; }, 5s);
    }

    nlohmann::json report() {
        std::optional<std::optional<std::string>> result;
        web_->evaluateJavaScriptForText(pageReport, [&result](std::optional<std::string> text) { result = text; });
        if (!runUntil([&] { return result.has_value(); }, 5s) || !*result) return nullptr;
        return nlohmann::json::parse(**result, nullptr, false);
    }

    HalvaneStudio::StudioServer server_;
    std::uint16_t port_ = 0;
    std::shared_ptr<platform::ViewController> controller_ = std::make_shared<platform::ViewController>();
    std::shared_ptr<platform::WebView> web_;
    std::unique_ptr<platform::Window> window_;
    std::vector<platform::LoadOutcome> outcomes_;
};

TEST_F(StudioPage, EveryScenarioSealIsRecomputedInThePage) {
    for (std::string_view key : PocketCellKernel::allScenarioKeys) {
        const auto reading = PocketCellKernel::evaluateScenario(key);
        const std::string seal = reading.sealFnv1a64Hex();
        const bool locked = reading.isAcousticHazardLocked();
        const std::string ratio =
            std::to_string(reading.goertzelRatio().num()) + "/" + std::to_string(reading.goertzelRatio().den());
        const struct {
            std::string path;
            const char* match;   // the studio page's scenario check
            std::string figure;  // the study page's figure
        } pages[] = {
            {"/halvane?scenario=" + std::string(key), "ok", ""},
            {"/ide#study-60", "", locked ? "🔴 " + ratio + " > 3/5 LOCKED" : ratio + " ≤ 3/5 quiet"},
        };
        for (const auto& page : pages) {
            const std::string name = std::string(key) + " on " + page.path;
            ASSERT_TRUE(load(page.path)) << name;
            EXPECT_EQ(report()["received"], 0) << name;
            ASSERT_TRUE(run(nativeTupleScript(reading))) << name;
            const nlohmann::json r = report();
            ASSERT_TRUE(r.is_object()) << name;
            EXPECT_EQ(r["received"], 1) << name;
            EXPECT_EQ(r["error"], nullptr) << name;
            EXPECT_EQ(r["tuple"], nativeTupleJson(reading)) << name;
            EXPECT_EQ(r["seal"], seal) << name;
            EXPECT_EQ(r["shownSeal"], seal) << name;
            EXPECT_EQ(r["status"], "ok") << name;
            EXPECT_EQ(r["locked"], locked) << name;
            if (*page.match) {
                EXPECT_EQ(r["match"], page.match) << name;
            }
            if (!page.figure.empty()) {
                EXPECT_EQ(r["figure"], page.figure) << name;
            }
        }
    }
}

}  // namespace
