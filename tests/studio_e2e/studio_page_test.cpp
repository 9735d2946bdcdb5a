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
#include <tuple>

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

// Fixture that serves the pages from an in-process studio server and shows them in a web view
// filling a visible window. A test loads a path, runs a script, then reads the page's state back
// as JSON. Each of these steps pumps the run loop until its callback arrives or a timeout makes it
// fail.
class StudioPage : public ::testing::Test {
protected:
    static void SetUpTestSuite() { platform::testing::initialize(); }
    // The pane's width: the phone's.
    virtual double width() const { return 390; }

    // The server comes first because the web view's allowed origin contains the port it got. The
    // window comes last, once the view is in place and constrained, so its first frame already has
    // the final layout.
    void SetUp() override {
        // Port 0 asks for whichever port is free, so the fixture does not depend on a fixed one.
        // The URLs are built from the returned number.
        port_ = server_.start(0);
        web_ = platform::WebView::create(platform::Rect{}, platform::WebViewConfiguration{
                                               .allowsInlineMediaPlayback = true,
                                               .allowedOrigins = {"http://127.0.0.1:" + std::to_string(port_)}});
        web_->setTranslatesAutoresizingMaskIntoConstraints(false);
        // Outcomes are appended and not cleared during a test; load() tells a new one from the old
        // by the vector's size.
        web_->setLoadObserver([this](platform::LoadOutcome outcome) { outcomes_.push_back(outcome); });
        platform::View& root = controller_->view();
        root.addSubview(web_);
        platform::activateConstraints({web_->topAnchor().constraintEqualTo(root.topAnchor()),
                                       web_->leadingAnchor().constraintEqualTo(root.leadingAnchor()),
                                       web_->trailingAnchor().constraintEqualTo(root.trailingAnchor()),
                                       web_->bottomAnchor().constraintEqualTo(root.bottomAnchor())});
        // width() is virtual and is called here, not in a constructor, so a derived fixture's
        // override takes effect. The edge constraints pass this width on to the web view.
        window_ = std::make_unique<platform::Window>(platform::Rect{{0, 0}, {width(), 844}});
        window_->setRootViewController(controller_);
        window_->makeKeyAndVisible();
        ASSERT_TRUE(platform::testing::waitForFrame(*window_));
    }

    // The observer captures this fixture, so it is removed before anything is torn down. The
    // window goes before the web view and the controller it displays.
    void TearDown() override {
        web_->setLoadObserver({});
        window_.reset();
        web_.reset();
        controller_.reset();
    }

    // Loads the path and waits until the load has finished.
    bool load(const std::string& path) {
        // Counted before the request is made, so that an outcome left by an earlier load cannot be
        // taken for this one's.
        const std::size_t before = outcomes_.size();
        const std::string url = "http://127.0.0.1:" + std::to_string(port_) + path;
        web_->loadRequest(platform::URLRequest(*platform::URL::fromString(url),
                                               platform::URLRequestCachePolicy::UseProtocolCachePolicy, 60s));
        // With two outcomes recorded before, the wait ends at the third. back() is read only after
        // the wait succeeds, so the vector is not empty then. A timeout and an outcome other than
        // Finished both give false.
        return runUntil([&] { return outcomes_.size() > before; }, 20s) &&
               outcomes_.back() == platform::LoadOutcome::Finished;
    }

    // True means only that the callback came. It carries no result, so trouble inside the script
    // has to be seen through report(), for instance in its error field.
    bool run(const std::string& script) {
        bool done = false;
        web_->evaluateJavaScript(script, [&done] { done = true; });
        return runUntil([&] { return done; }, 5s);
    }

    nlohmann::json report() { return evaluate(pageReport); }

    // Gives JSON null when no answer comes in time or the answer has no text, and a discarded
    // value when the text is not valid JSON, since parsing is told not to throw. Neither is an
    // object, so callers check is_object() before reading fields.
    nlohmann::json evaluate(const std::string& script) {
        // The outer optional says whether the callback has run, the inner one whether it brought
        // text. A single optional could not tell a missing answer from an empty-handed one.
        std::optional<std::optional<std::string>> result;
        web_->evaluateJavaScriptForText(script, [&result](std::optional<std::string> text) { result = text; });
        if (!runUntil([&] { return result.has_value(); }, 5s) || !*result) return nullptr;
        return nlohmann::json::parse(**result, nullptr, false);
    }

    // Members are destroyed in reverse order, so the server, declared first, outlives the view
    // that loads from it.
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
        // An empty match or figure means that page has no such check. The kernel's verdict picks
        // the figure's wording: a locked 4/5 expects "🔴 4/5 > 3/5 LOCKED", a quiet 1/2 expects
        // "1/2 ≤ 3/5 quiet".
        const struct {
            std::string path;
            const char* match;   // the studio page's scenario check
            std::string figure;  // the study page's figure
        } pages[] = {
            {"/halvane?scenario=" + std::string(key), "ok", ""},
            {"/ide#study-60", "", locked ? "🔴 " + ratio + " > 3/5 LOCKED" : ratio + " ≤ 3/5 quiet"},
        };
        // The two paths alternate, so each load leaves the other document and starts with a fresh
        // tuple count.
        for (const auto& page : pages) {
            const std::string name = std::string(key) + " on " + page.path;
            ASSERT_TRUE(load(page.path)) << name;
            // Zero before the script and one after it show that this script delivered the tuple,
            // and did so once.
            EXPECT_EQ(report()["received"], 0) << name;
            ASSERT_TRUE(run(nativeTupleScript(reading))) << name;
            const nlohmann::json r = report();
            ASSERT_TRUE(r.is_object()) << name;
            EXPECT_EQ(r["received"], 1) << name;
            EXPECT_EQ(r["error"], nullptr) << name;
            // Both sides are serialized strings, so key order and number formatting have to agree
            // as well as the values.
            EXPECT_EQ(r["tuple"], nativeTupleJson(reading)) << name;
            // The first seal is computed by the page from the tuple it received, the second is the
            // text it displays; both must equal the kernel's.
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

// What a reader sees of the page, gathered in one evaluation: links to studies
// (the native study bar's job), how often each value of the reading shows,
// where the Source value's lines break, and whether anything sticks out sideways.
constexpr const char* layoutReport = R"JS(JSON.stringify((() => {
  const s = window.__halvaneStudio, t = s.lastTuple;
  const shown = document.body.innerText;
  const times = (text) => shown.split(text).length - 1;
  const timesAsNumber = (value) =>
    (shown.match(new RegExp('(^|[^0-9])' + String(value) + '(?![0-9])', 'g')) || []).length;
  const counts = { seal: times(s.sealOf(t)), source: times(t.source) };
  for (const [key, value] of Object.entries(t)) if (key !== 'source') counts[key] = timesAsNumber(value);
  const ll = s.latLon(t);
  counts.latitude = times(Math.abs(ll.lat).toFixed(2) + '°');
  // The character before each line break inside the Source value.
  const term = [...document.querySelectorAll('#tuple-values dt')].find((dt) => dt.textContent === 'Source');
  const breaks = [];
  let lastTop = null, previous = '';
  const walker = document.createTreeWalker(term.nextElementSibling, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    for (let i = 0; i < node.length; ++i) {
      const range = document.createRange();
      range.setStart(node, i);
      range.setEnd(node, i + 1);
      const top = range.getClientRects()[0].top;
      if (lastTop !== null && top > lastTop + 1) breaks.push(previous);
      lastTop = top;
      previous = node.data[i];
    }
  }
  // What sticks out past the pane's right edge, for the failure message.
  const width = document.documentElement.clientWidth;
  const wide = [...document.body.querySelectorAll('*')].filter((e) => e.getBoundingClientRect().right > width + 0.5)
    .slice(0, 5).map((e) => e.tagName + '.' + e.className + ' ' + Math.round(e.getBoundingClientRect().right));
  return { studyLinks: document.querySelectorAll('a[href^="#"]').length, counts, breaks, wide,
           overflow: document.documentElement.scrollWidth > width, width, dpr: window.devicePixelRatio };
})()))JS";

// A pane width and the desktop's text scaling.
class StudioPageAtWidth : public StudioPage, public ::testing::WithParamInterface<std::tuple<int, double>> {
protected:
    double width() const override { return std::get<0>(GetParam()); }
    double textScale() const { return std::get<1>(GetParam()); }

    // The scale is set before the base fixture builds the view and window, so the first layout
    // already uses it.
    void SetUp() override {
        platform::testing::setTextScale(textScale());
        StudioPage::SetUp();
    }
    void TearDown() override {
        StudioPage::TearDown();
        // The scale is not tied to this fixture, so it is put back for tests that run later in the
        // same process.
        platform::testing::setTextScale(1);
    }
};

// At a phone's width, also with larger text, every page shows each value of
// the reading at most once, no study links under the native study bar, long
// values broken at their underscores, and nothing wider than the pane.
TEST_P(StudioPageAtWidth, ShowsEachValueOnceAndBreaksLongValuesBetweenWords) {
    const auto hurricane = PocketCellKernel::evaluateScenario("hurricane");
    // Moves between fragments of /ide can keep the document and its earlier tuple, so the received
    // count is not checked here.
    for (const char* path : {"/halvane?scenario=hurricane", "/ide#study-65", "/ide#study-60", "/ide#study-59",
                             "/ide#weather-globe"}) {
        const std::string name =
            std::string(path) + " at " + std::to_string(std::get<0>(GetParam())) + " px, text x" +
            std::to_string(textScale());
        ASSERT_TRUE(load(path)) << name;
        ASSERT_TRUE(run(nativeTupleScript(hurricane))) << name;
        const nlohmann::json r = evaluate(layoutReport);
        ASSERT_TRUE(r.is_object()) << name;
        EXPECT_EQ(r["studyLinks"], 0) << name;
        EXPECT_FALSE(r["overflow"].get<bool>()) << name << ", " << r["width"] << " px wide: " << r["wide"];
        // A value may be absent but not repeated. Numbers count only where no digit touches them:
        // 12 is not found in 312 or 120.
        for (const auto& [value, times] : r["counts"].items()) EXPECT_LE(times.get<int>(), 1) << name << ": " << value;
        EXPECT_EQ(r["counts"]["seal"], 1) << name;
        EXPECT_EQ(r["counts"]["source"], 1) << name;
        // Latitude is searched for without its sign and with two decimals: -12.3 is counted as
        // "12.30°".
        EXPECT_EQ(r["counts"]["latitude"], 1) << name;
        // The source is longer than a line at either width, and breaks only after an underscore.
        ASSERT_FALSE(r["breaks"].empty()) << name;
        // Each entry is the last character before a drop to a lower line: "ab_cd" wrapped after
        // the underscore gives "_", wrapped one character earlier gives "b" and fails.
        for (const auto& before : r["breaks"]) EXPECT_EQ(before, "_") << name << ": " << r["breaks"];
    }
}

// Normal text runs at both widths; the larger scales run only at 360, where room is tightest.
INSTANTIATE_TEST_SUITE_P(PhoneWidths, StudioPageAtWidth,
                         ::testing::Values(std::tuple{360, 1.0}, std::tuple{390, 1.0}, std::tuple{360, 1.5},
                                           std::tuple{360, 2.0}));

}  // namespace
