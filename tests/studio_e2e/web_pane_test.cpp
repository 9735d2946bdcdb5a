// SPDX-License-Identifier: Apache-2.0
// The web pane filmed against the real studio pages: after a scenario change,
// the web tap that asks for a page never shows the page before it, with its
// earlier reading, on any frame until the new page has drawn.

#include "app_fixture.h"

#include "platform/web_view.h"
#include "studio/studio_server.h"

#include <algorithm>
#include <optional>
#include <cstdlib>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;
using platform::testing::Image;
using platform::testing::runUntil;

struct Area {
    int x, y, width, height;
};

// Pixels of the area that differ clearly between two pictures of the window.
int differingPixels(const Image& a, const Image& b, const Area& area) {
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size())
        return area.width * area.height;
    int count = 0;
    for (int y = area.y; y < area.y + area.height; ++y) {
        for (int x = area.x; x < area.x + area.width; ++x) {
            const auto& p = a.at(x, y);
            const auto& q = b.at(x, y);
            if (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 48) ++count;
        }
    }
    return count;
}

class WebPane : public AppScreen {
protected:
    void SetUp() override {
        AppScreen::SetUp();
        try {
            server_.start(HalvaneStudio::defaultPort);
        } catch (const std::runtime_error& error) {
            FAIL() << "the studio port 18788 must be free for this test; run the suite in a private network "
                      "namespace (scripts/test does so with unshare -n when it can): "
                   << error.what();
        }
    }

    // What a film of the pane after a tap found.
    struct Film {
        // Per frame, how many pixels of the pane differ from the earlier picture.
        std::vector<int> differing;
        // The last frame: the new page, settled.
        Image last;
        bool settled = false;
    };

    // Runs the tap, then films every frame of the window, comparing each with
    // the earlier picture, until the page's bridge call has run and the pane
    // shows the page drawn after it.
    Film filmTap(const std::function<void()>& tap, const Image& earlier) {
        platform::WebView& web = *Access::webView(c());
        bool bridged = false;
        bool drawn = false;
        bool finished = false;
        web.setLoadObserver([&finished](platform::LoadOutcome outcome) {
            finished = outcome == platform::LoadOutcome::Finished;
        });
        web.setScriptObserver([&] {
            if (!finished || bridged) return;
            bridged = true;
            // The page's drawing of the reading may have come in already: a
            // change no one sees makes it draw once more.
            web.afterNextPageFrame([&drawn] { drawn = true; });
            web.evaluateJavaScript("document.documentElement.style.outline = "
                                   "document.documentElement.style.outline ? '' : '0px solid transparent'");
        });
        Film film;
        // Each frame, pictured as soon as it has been painted.
        auto next = [&] {
            std::optional<Image> frame;
            window->afterNextFramePresented([&] { frame = platform::testing::renderImage(*window); });
            if (!runUntil([&] { return frame.has_value(); }, 20s)) return false;
            film.differing.push_back(differingPixels(*frame, earlier, pane()));
            film.last = std::move(*frame);
            return true;
        };
        tap();
        // A page that has not drawn within this many frames has failed anyway.
        for (int frames = 0; !film.settled && frames < 3000 && next(); ++frames)
            film.settled = drawn && showsAPage(film.last);
        // One more frame, which shows the same.
        next();
        web.setLoadObserver({});
        web.setScriptObserver({});
        return film;
    }

    // Whether the web view's part of the picture shows more than the pane's background.
    bool showsAPage(const Image& frame) {
        const Image background{frame.width, frame.height,
                               std::vector<platform::testing::Rgba8>(frame.pixels.size(), {4, 9, 20, 255})};
        return differingPixels(frame, background, area(*Access::webView(c()))) > 1000;
    }

    // The pane: the study bar and the web view. Shown views only: a hidden one has no place.
    Area pane() { return area(*Access::webContainer(c())); }

    static Area area(const platform::View& view) {
        const platform::Rect frame = view.frameInWindow();
        EXPECT_GT(frame.size.width, 0) << "a hidden view";
        return {static_cast<int>(frame.origin.x), static_cast<int>(frame.origin.y), static_cast<int>(frame.size.width),
                static_cast<int>(frame.size.height)};
    }

    HalvaneStudio::StudioServer server_;
};

TEST_F(WebPane, WebTapAfterAScenarioChangeNeverShowsTheEarlierReading) {
    launch({"--tab", "studio"});
    ASSERT_TRUE(platform::testing::waitForFrame(*window));
    auto tapButton = [](platform::Button& button) { return [&button] { platform::testing::tap(button); }; };
    auto& tabs = Access::tabButtons(c());
    const auto& studyBar = Access::webStudyBar(c()).arrangedSubviews();

    // The first page, settled: the picture the first tap is compared with.
    Film film = filmTap([&] { Access::switchTab(c(), "studio"); }, Image{});
    ASSERT_TRUE(film.settled) << "the first page never showed";
    Image settled = film.last;

    // Each step: a scenario change on a native tab, then a web tap. The study
    // button before the hologram tap leaves /ide#study-60 shown, so that tap is
    // a move within the same page, which keeps its document and earlier reading.
    const struct {
        const char* scenario;
        const char* webTab;
        int studyFirst;  // the study bar's button tapped before, or -1
    } steps[] = {
        {"hurricane", "hologram", -1}, {"seismic", "studio", -1}, {"sky-shield", "hologram", 1},
        {"solar-flare", "studio", -1}, {"quiet", "hologram", 2}, {"hurricane", "studio", -1},
    };
    for (const auto& step : steps) {
        const std::string name = std::string(step.scenario) + " then " + step.webTab;
        if (step.studyFirst >= 0) {
            // The study page settles first, on the tab the step starts from.
            auto& study = dynamic_cast<platform::Button&>(*studyBar.at(static_cast<std::size_t>(step.studyFirst)));
            film = filmTap(tapButton(study), settled);
            ASSERT_TRUE(film.settled) << name << ": the study page never showed";
            settled = film.last;
        }
        platform::testing::tap(*tabs.at("almanack"));
        platform::testing::tap(*Access::scenarioButtons(c()).at(step.scenario));
        ASSERT_TRUE(platform::testing::waitForFrame(*window)) << name;
        film = filmTap(tapButton(*tabs.at(step.webTab)), settled);
        ASSERT_TRUE(film.settled) << name << ": the pane never showed the page drawn after its bridge call";
        // A picture of the new page differs from the earlier one at least in the
        // reading's texts; one of the earlier page differs in nothing.
        for (std::size_t i = 0; i < film.differing.size(); ++i)
            EXPECT_GT(film.differing[i], 200) << name << ": frame " << i << " of " << film.differing.size()
                                              << " shows the earlier page (" << film.differing[i]
                                              << " pixels differ)";
        settled = film.last;
    }
}

}  // namespace
