// SPDX-License-Identifier: Apache-2.0
// The web view when WebKit's own processes end under it: a killed web process
// is followed by the same request loaded again, once, and a second end within
// 30 s leaves the view's background, not the dead page; a killed network
// process by nothing, yet the next load still finishes.

#include "support.h"
#include "tests/support/page_server.h"
#include "web_processes.h"

#include "platform/view_impl.h"
#include "platform/web_view.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <csignal>

namespace platform::test {
namespace {

using namespace std::chrono_literals;
using platform::testing::Rgba8;
using platform::testing::runUntil;

constexpr Rgba8 red{255, 0, 0, 255};
constexpr Rgba8 background{4, 9, 20, 255};
bool same(Rgba8 x, Rgba8 y) { return x.r == y.r && x.g == y.g && x.b == y.b; }

struct Finished : NavigationDelegate {
    std::vector<unsigned long long> ids;
    void webViewDidFinish(WebView&, const Navigation& navigation) override { ids.push_back(navigation.id()); }
};

class WebViewRecoveryTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        // A small page at every path.
        server_.serve("/", "<html><body style='background:red'>page</body></html>");
        ASSERT_TRUE(server_.listening()) << server_.error();
        web_ = WebView::create(Rect{}, WebViewConfiguration{});
        web_->setTranslatesAutoresizingMaskIntoConstraints(false);
        web_->setNavigationDelegate(finished_);
        web_->setOpaque(false);
        web_->setBackgroundColor(Color::rgb(background.r, background.g, background.b, 1));
        web_->setLoadObserver([this](LoadOutcome outcome) { outcomes_.push_back(outcome); });
        root().addSubview(web_);
        activateConstraints({web_->topAnchor().constraintEqualTo(root().topAnchor()),
                             web_->leadingAnchor().constraintEqualTo(root().leadingAnchor()),
                             web_->trailingAnchor().constraintEqualTo(root().trailingAnchor()),
                             web_->bottomAnchor().constraintEqualTo(root().bottomAnchor())});
        show();
    }
    void TearDown() override {
        if (web_) web_->removeFromSuperview();
        web_.reset();
        WindowFixture::TearDown();
    }

    // The centre of the window's next frame, inside the page, read as soon as it has been painted.
    Rgba8 centre() {
        std::optional<Rgba8> pixel;
        window().afterNextFramePresented([&] { pixel = platform::testing::pixelAt(window(), 195, 422); });
        gtk_widget_queue_draw(GTK_WIDGET(gtkWindowOf(window())));
        runUntil([&] { return pixel.has_value(); }, 20s);
        return pixel.value_or(Rgba8{0, 0, 0, 0});
    }
    // Whether a pointer at the centre reaches WebKit's own widget.
    bool centreReachesThePage() {
        GtkWidget* picked = gtk_widget_pick(GTK_WIDGET(gtkWindowOf(window())), 195, 422, GTK_PICK_DEFAULT);
        for (; picked; picked = gtk_widget_get_parent(picked))
            if (g_type_is_a(G_OBJECT_TYPE(picked), g_type_from_name("WebKitWebView"))) return true;
        return false;
    }

    URLRequest request(const std::string& path) const {
        return URLRequest(*URL::fromString(server_.url(path)), URLRequestCachePolicy::UseProtocolCachePolicy, 60s);
    }
    bool waitForOutcomes(size_t count) {
        return runUntil([&] { return outcomes_.size() >= count; }, 30s);
    }
    // Kills the descendant started as name once it runs; false when none appeared.
    static bool kill(std::string_view name) {
        pid_t pid = 0;
        if (!runUntil([&] { return (pid = web_processes::find(name)) != 0; }, 30s)) return false;
        return ::kill(pid, SIGKILL) == 0 &&
               runUntil([&] { return web_processes::find(name) != pid; }, 30s);
    }

    platform::testing::PageServer server_;
    std::shared_ptr<Finished> finished_ = std::make_shared<Finished>();
    std::shared_ptr<WebView> web_;
    std::vector<LoadOutcome> outcomes_;
};

TEST_F(WebViewRecoveryTest, KilledWebProcessReloadsTheShownRequestOnceThenLeavesThePaneEmpty) {
    const Navigation first = web_->loadRequest(request("/page"));
    ASSERT_TRUE(waitForOutcomes(1));

    // The first end reloads the same request as a new navigation.
    ASSERT_TRUE(kill("WebKitWebProcess")) << web_processes::names(web_processes::descendants());
    ASSERT_TRUE(waitForOutcomes(2));
    EXPECT_EQ(outcomes_, (std::vector<LoadOutcome>{LoadOutcome::Finished, LoadOutcome::Finished}));
    ASSERT_EQ(finished_->ids.size(), 2u);
    EXPECT_EQ(finished_->ids[0], first.id());
    EXPECT_GT(finished_->ids[1], first.id());
    EXPECT_EQ(server_.requestCount("/page"), 2);
    bool ran = false;
    web_->evaluateJavaScriptForText("document.body.textContent", [&ran](std::optional<std::string> text) {
        ran = true;
        EXPECT_EQ(text, "page");
    });
    ASSERT_TRUE(runUntil([&] { return ran; }, 10s));
    ASSERT_TRUE(runUntil([&] { return same(centre(), red); }, 30s)) << "the reloaded page never showed";
    ASSERT_TRUE(centreReachesThePage());

    // A second end this soon is left alone; the diagnostics say why it ended.
    // From the moment the view hears of it, every picture it draws is its own
    // background, and a pointer no longer reaches the dead page.
    const std::string again =
        "the web page's process ended again within 30 s; the page stays empty until the next load";
    const auto logged = [&](const std::string& message) {
        const auto& all = loggedDiagnostics();
        return std::count(all.begin(), all.end(), message);
    };
    ASSERT_TRUE(kill("WebKitWebProcess"));
    ASSERT_TRUE(runUntil([&] { return logged(again) == 1; }, 30s));
    EXPECT_EQ(logged("the web page's process crashed"), 2);
    for (int frame = 0; frame < 3; ++frame) {
        const Rgba8 seen = centre();
        EXPECT_TRUE(same(seen, background))
            << "frame " << frame << " showed " << int(seen.r) << "," << int(seen.g) << "," << int(seen.b);
    }
    EXPECT_FALSE(centreReachesThePage());

    // The next load the app asks for is the only one after it.
    web_->loadRequest(request("/next"));
    ASSERT_TRUE(waitForOutcomes(3));
    EXPECT_EQ(logged(again), 1);
    EXPECT_EQ(outcomes_.back(), LoadOutcome::Finished);
    EXPECT_EQ(server_.requestCount("/page"), 2);
    EXPECT_EQ(server_.requestCount("/next"), 1);
    EXPECT_TRUE(runUntil([&] { return same(centre(), red); }, 30s)) << "the next page never showed";
    EXPECT_TRUE(centreReachesThePage());
}

TEST_F(WebViewRecoveryTest, AfterTheNetworkProcessEndsTheNextLoadStillFinishes) {
    web_->loadRequest(request("/page"));
    ASSERT_TRUE(waitForOutcomes(1));
    ASSERT_TRUE(kill("WebKitNetworkProcess")) << web_processes::names(web_processes::descendants());
    web_->loadRequest(request("/again"));
    ASSERT_TRUE(waitForOutcomes(2));
    EXPECT_EQ(outcomes_, (std::vector<LoadOutcome>{LoadOutcome::Finished, LoadOutcome::Finished}));
    EXPECT_EQ(finished_->ids.size(), 2u);
    EXPECT_EQ(server_.requestCount("/again"), 1);
}

}  // namespace
}  // namespace platform::test
