// SPDX-License-Identifier: Apache-2.0
// The web view against a loopback test server on an OS-chosen port.

#include "support.h"
#include "tests/support/page_server.h"

#include "platform/view_impl.h"
#include "platform/web_view.h"

#include "platform/button.h"

#include "platform/motion.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>

namespace platform::test {
namespace {

using namespace std::chrono_literals;
using platform::testing::PageServer;
using platform::testing::Rgba8;
using platform::testing::runFor;
using platform::testing::runUntil;

// A page that tries to send its view to the request's `to`, each in its own way.
PageServer::Response leave(const PageServer::Request& request) {
    const auto field = request.query.find("to");
    const std::string to = field == request.query.end() ? std::string() : field->second;
    const std::string how = request.path.substr(7);
    const std::string link = "<a id='link' href='" + to + "'>leave</a>";
    const std::map<std::string, std::string> bodies = {
        {"script", "<script>location.href = '" + to + "';</script>"},
        {"link-by-script", link + "<script>document.getElementById('link').click();</script>"},
        {"form", "<form id='f' method='post' action='" + to +
                     "'><input name='a' value='b'></form><script>document.getElementById('f').submit();</script>"},
        {"frame", "<iframe src='" + to + "'></iframe>"},
        {"meta-refresh", "<meta http-equiv='refresh' content='0; url=" + to + "'>"},
        {"link", link},
    };
    const auto body = bodies.find(how);
    return PageServer::Response::page("<html><body>" + (body == bodies.end() ? std::string() : body->second) +
                                      "</body></html>");
}

// The studio's background at every other path (/page, /other, /mark?value=...);
// /focus, two elements that Tab reaches; /colour/NAME, a page of one colour;
// /leave/HOW?to=URL and /redirect?to=URL; /slow/... is never answered.
void servePages(PageServer& server) {
    server.serve("/", "<html><body style='background:#040914'>studio</body></html>");
    server.serve("/focus", "<html><body><button id='one'>one</button><button id='two'>two</button></body></html>");
    server.serve("/colour/", [](const PageServer::Request& request) {
        const std::string colour = request.path.substr(8);
        return PageServer::Response::page("<html><body style='background:" + colour + "'></body></html>");
    });
    server.serve("/leave/", leave);
    server.serve("/redirect", [](const PageServer::Request& request) {
        const auto to = request.query.find("to");
        return PageServer::Response::redirect(302, to == request.query.end() ? "" : to->second);
    });
    server.hold("/slow/");
}

// Runs the main loop until a timer armed now for this delay has fired. Every
// timer armed before it with a delay no longer than this has fired by then,
// however slowly the machine runs.
void runPastTimersOf(std::chrono::milliseconds delay) {
    bool fired = false;
    OperationQueue::main().addOperationAfter(delay, [&fired] { fired = true; });
    ASSERT_TRUE(runUntil([&fired] { return fired; }, delay + 60s));
}

struct RecordingDelegate : NavigationDelegate {
    std::vector<unsigned long long> finished;
    void webViewDidFinish(WebView&, const Navigation& navigation) override { finished.push_back(navigation.id()); }
};

class WebViewTest : public WindowFixture {
protected:
    WebViewTest() { servePages(server_); }
    void SetUp() override {
        WindowFixture::SetUp();
        ASSERT_TRUE(server_.listening()) << server_.error();
        configuration_.allowsInlineMediaPlayback = true;
        web_ = WebView::create(Rect{}, configuration_);
        web_->setTranslatesAutoresizingMaskIntoConstraints(false);
        web_->setOpaque(false);
        web_->setBackgroundColor(Color::rgb(4, 9, 20, 1));
        web_->setNavigationDelegate(delegate_);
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

    Navigation load(const URL& url, std::chrono::milliseconds timeout = 60s) {
        return web_->loadRequest(URLRequest(url, URLRequestCachePolicy::UseProtocolCachePolicy, timeout));
    }
    bool waitForOutcomes(size_t count, std::chrono::milliseconds timeout = 10s) {
        return runUntil([&] { return outcomes_.size() >= count; }, timeout);
    }
    // Every URL of the test goes through here.
    URL url(const std::string& path) const { return *URL::fromString(server_.url(path)); }
    std::vector<std::string> marks() const { return server_.queryValues("/mark", "value"); }

    PageServer server_;
    WebViewConfiguration configuration_;
    std::shared_ptr<RecordingDelegate> delegate_ = std::make_shared<RecordingDelegate>();
    std::shared_ptr<WebView> web_;
    std::vector<LoadOutcome> outcomes_;
};

TEST_F(WebViewTest, FinishedPageReportsDidFinishOnceAndRunsScripts) {
    const Navigation navigation = load(url("/page"));
    ASSERT_TRUE(web_->lastRequest());
    EXPECT_EQ(web_->lastRequest()->url, url("/page"));
    EXPECT_EQ(web_->lastRequest()->timeoutInterval, 60s);
    ASSERT_TRUE(waitForOutcomes(1));
    EXPECT_EQ(outcomes_, std::vector<LoadOutcome>{LoadOutcome::Finished});
    EXPECT_EQ(delegate_->finished, std::vector<unsigned long long>{navigation.id()});

    bool completed = false;
    int observed = 0;
    web_->setScriptObserver([&observed] { ++observed; });
    web_->evaluateJavaScript("fetch('/mark?value=42')", [&completed] { completed = true; });
    ASSERT_TRUE(runUntil([&] { return completed && !marks().empty(); }, 5s));
    EXPECT_EQ(marks(), std::vector<std::string>{"42"});
    EXPECT_EQ(observed, 1);

    // A script that throws ends quietly and still completes.
    completed = false;
    web_->evaluateJavaScript("throw new Error('ignored')", [&completed] { completed = true; });
    ASSERT_TRUE(runUntil([&] { return completed; }, 5s));
    EXPECT_EQ(observed, 2);

    // A second request is a second navigation, finished once as well; WebKit
    // reports loads in order, so a repeated report of the first would show here.
    const Navigation second = load(url("/page"));
    EXPECT_NE(second.id(), navigation.id());
    ASSERT_TRUE(waitForOutcomes(2));
    EXPECT_EQ(outcomes_, (std::vector<LoadOutcome>{LoadOutcome::Finished, LoadOutcome::Finished}));
    EXPECT_EQ(delegate_->finished, (std::vector<unsigned long long>{navigation.id(), second.id()}));
}

// In a process of its own, the first load opens the engine's module off the
// main thread: what is asked meanwhile is done once it has, in order, and a
// view gone by then is left alone.
TEST_F(WebViewTest, WhatIsAskedWhileTheEngineOpensIsDoneOnceItHas) {
    std::shared_ptr<WebView> gone = WebView::create(Rect{}, configuration_);
    root().addSubview(gone);
    gone->loadRequest(URLRequest(url("/mark?value=gone"), URLRequestCachePolicy::UseProtocolCachePolicy, 60s));
    gone->removeFromSuperview();
    gone.reset();
    const Navigation navigation = load(url("/page"));
    std::optional<std::optional<std::string>> result;
    web_->evaluateJavaScriptForText("6 * 7", [&result](std::optional<std::string> text) { result = text; });
    ASSERT_TRUE(runUntil([&] { return result.has_value(); }, 20s));
    EXPECT_EQ(*result, "42");
    ASSERT_TRUE(waitForOutcomes(1));
    EXPECT_EQ(outcomes_, std::vector<LoadOutcome>{LoadOutcome::Finished});
    EXPECT_EQ(delegate_->finished, std::vector<unsigned long long>{navigation.id()});
    EXPECT_TRUE(marks().empty());
}

TEST_F(WebViewTest, ScriptResultComesBackAsText) {
    load(url("/page"));
    ASSERT_TRUE(waitForOutcomes(1));
    int observed = 0;
    web_->setScriptObserver([&observed] { ++observed; });
    const struct {
        const char* script;
        std::optional<std::string> text;
    } cases[] = {
        {"6 * 7", "42"},
        {"document.body.textContent", "studio"},
        {"JSON.stringify({a: [1, 'b'], c: null})", R"({"a":[1,"b"],"c":null})"},
        {"'\\u{1F300} ' + (2 ** 53)", "\xF0\x9F\x8C\x80 9007199254740992"},
        {"undefined", "undefined"},
        {"throw new Error('no')", std::nullopt},
        {"syntax error here (", std::nullopt},
    };
    for (const auto& c : cases) {
        std::optional<std::optional<std::string>> result;
        web_->evaluateJavaScriptForText(c.script, [&result](std::optional<std::string> text) { result = text; });
        ASSERT_TRUE(runUntil([&] { return result.has_value(); }, 5s)) << c.script;
        EXPECT_EQ(*result, c.text) << c.script;
    }
    EXPECT_EQ(observed, static_cast<int>(std::size(cases)));
}

TEST_F(WebViewTest, AsyncScriptHandsOverWhatItSettlesTo) {
    load(url("/page"));
    ASSERT_TRUE(waitForOutcomes(1));
    const struct {
        const char* body;
        std::optional<std::string> text;
    } cases[] = {
        {"return 6 * 7", "42"},
        {"await new Promise((done) => requestAnimationFrame(done)); return document.body.textContent", "studio"},
        {"return await new Promise((done) => setTimeout(() => done('late'), 50))", "late"},
        {"await Promise.reject(new Error('no'))", std::nullopt},
        {"syntax error here (", std::nullopt},
    };
    for (const auto& c : cases) {
        std::optional<std::optional<std::string>> result;
        web_->evaluateAsyncJavaScriptForText(c.body, [&result](std::optional<std::string> text) { result = text; });
        ASSERT_TRUE(runUntil([&] { return result.has_value(); }, 10s)) << c.body;
        EXPECT_EQ(*result, c.text) << c.body;
    }
}

TEST_F(WebViewTest, PageThatDrawsAgainBringsItsNextFrameToTheView) {
    load(url("/page"));
    ASSERT_TRUE(waitForOutcomes(1));
    bool framed = false;
    web_->afterNextPageFrame([&framed] { framed = true; });
    web_->evaluateJavaScript("document.body.style.background = 'rgb(1, 2, 3)'");
    EXPECT_TRUE(runUntil([&] { return framed; }, 30s));
}

// The page is one stop in the window's focus chain, entered at its first
// element going forwards and its last going backwards, and left to the next
// native control at either end, wrapping as the window does: real key presses
// through the X server (the page's order: one, two; then the buttons A, B).
TEST_F(WebViewTest, TabGoesThroughThePageAndBackToTheNativeControlsBothWays) {
    auto a = Button::create(ButtonType::System);
    a->setTitle("A", ControlState::Normal);
    auto b = Button::create(ButtonType::System);
    b->setTitle("B", ControlState::Normal);
    // GTK orders Tab stops by place, in reading order: A and B sit under the page's start.
    for (const auto& button : {a, b}) {
        button->setTranslatesAutoresizingMaskIntoConstraints(false);
        root().addSubview(button);
    }
    activateConstraints({a->bottomAnchor().constraintEqualTo(root().bottomAnchor()),
                         a->leadingAnchor().constraintEqualTo(root().leadingAnchor()),
                         b->bottomAnchor().constraintEqualTo(root().bottomAnchor()),
                         b->leadingAnchor().constraintEqualTo(root().leadingAnchor(), 100),
                         a->widthAnchor().constraintEqualToConstant(80),
                         b->widthAnchor().constraintEqualToConstant(80)});
    load(url("/focus"));
    ASSERT_TRUE(waitForOutcomes(1));
    ASSERT_TRUE(platform::testing::waitForFrame(window()));
    // Start from B, the window's last stop.
    ASSERT_TRUE(platform::testing::grabFocus(*b));
    ASSERT_EQ(platform::testing::focusedView(window()), b.get());

    // Where the focus is: a native button's title, or the page's focused element.
    auto focus = [&]() -> std::string {
        View* view = platform::testing::focusedView(window());
        if (view == a.get()) return "A";
        if (view == b.get()) return "B";
        if (view != web_.get()) return "elsewhere";
        std::optional<std::optional<std::string>> id;
        web_->evaluateJavaScriptForText(
            "document.hasFocus() && document.activeElement.matches(':focus-visible') ? document.activeElement.id : ''",
            [&id](std::optional<std::string> text) { id = std::move(text); });
        if (!runUntil([&] { return id.has_value(); }, 10s) || !*id) return "no answer";
        if ((**id).empty()) return "the page, without a focused element that shows a focus ring";
        return "page " + **id;
    };
    const struct {
        const char* key;
        const char* to;
    } steps[] = {
        {"Tab", "page one"},       {"Tab", "page two"},       {"Tab", "A"},
        {"Tab", "B"},              {"Tab", "page one"},       {"shift+Tab", "B"},
        {"shift+Tab", "A"},        {"shift+Tab", "page two"}, {"shift+Tab", "page one"},
        {"shift+Tab", "B"},        {"shift+Tab", "A"},
    };
    std::string at = "B";
    for (const auto& step : steps) {
        ASSERT_TRUE(platform::testing::pressKeys(window(), {step.key}));
        EXPECT_TRUE(runUntil([&] { return focus() == step.to; }, 20s))
            << step.key << " from " << at << " should reach " << step.to << ", focus is on " << focus();
        if (HasFailure()) return;
        at = step.to;
    }
}

// Paints the page at every finished load, as the app's bridge fills in its reading.
struct PaintingDelegate : NavigationDelegate {
    std::string colour;
    void webViewDidFinish(WebView& web, const Navigation&) override {
        web.evaluateJavaScript("document.body.style.background = '" + colour + "'");
    }
};

// From a new request until the new page has drawn, the view shows its own
// background, never the page before: sampled at every frame.
// A fragment move keeps the document, so it counts as drawn once the scripts
// run at its finish have drawn.
TEST_F(WebViewTest, NewRequestNeverShowsThePreviousPage) {
    const Rgba8 red{255, 0, 0, 255};
    const Rgba8 blue{0, 0, 255, 255};
    const Rgba8 background{4, 9, 20, 255};
    // The centre of the next frame, read as soon as it has been painted.
    auto centre = [&] {
        std::optional<Rgba8> pixel;
        window().afterNextFramePresented([&] { pixel = platform::testing::pixelAt(window(), 195, 422); });
        runUntil([&] { return pixel.has_value(); }, 20s);
        return pixel.value_or(Rgba8{0, 0, 0, 0});
    };
    auto same = [](Rgba8 x, Rgba8 y) { return x.r == y.r && x.g == y.g && x.b == y.b; };
    auto painting = std::make_shared<PaintingDelegate>();
    web_->setNavigationDelegate(painting);

    const struct {
        const char* path;
        const char* paintedAtFinish;
    } loads[] = {
        {"/colour/red", "red"},
        {"/colour/blue", "blue"},
        {"/colour/blue#moved", "red"},
        {"/colour/blue#moved-again", "blue"},
        {"/colour/red", "red"},
    };
    Rgba8 shown = background;
    for (const auto& next : loads) {
        painting->colour = next.paintedAtFinish;
        const Rgba8 want = std::string(next.paintedAtFinish) == "red" ? red : blue;
        load(url(next.path));
        std::vector<Rgba8> seen;
        EXPECT_TRUE(runUntil(
            [&] {
                seen.push_back(centre());
                return same(seen.back(), want);
            },
            20s))
            << next.path;
        for (const Rgba8& pixel : seen) {
            if (!same(shown, background) && !same(shown, want)) {
                EXPECT_FALSE(same(pixel, shown)) << next.path << ": the previous page showed";
            }
            EXPECT_TRUE(same(pixel, want) || same(pixel, background) || same(pixel, shown))
                << next.path << ": showed " << int(pixel.r) << "," << int(pixel.g) << "," << int(pixel.b);
        }
        shown = want;
    }
}

TEST_F(WebViewTest, LoadAgainstAClosedPortFailsQuietly) {
    // A socket bound but not listening refuses connections and keeps the port
    // from being taken by anyone else while the test runs.
    const int closed = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(closed, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(closed, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(getsockname(closed, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int port = ntohs(address.sin_port);

    load(*URL::fromString("http://127.0.0.1:" + std::to_string(port) + "/ide#study-65"));
    ASSERT_TRUE(waitForOutcomes(1));
    EXPECT_EQ(outcomes_, std::vector<LoadOutcome>{LoadOutcome::Failed});
    EXPECT_TRUE(delegate_->finished.empty());

    // Nothing more comes of the failed load: the next one is reported alone.
    const Navigation next = load(url("/page"));
    ASSERT_TRUE(waitForOutcomes(2));
    EXPECT_EQ(outcomes_, (std::vector<LoadOutcome>{LoadOutcome::Failed, LoadOutcome::Finished}));
    EXPECT_EQ(delegate_->finished, std::vector<unsigned long long>{next.id()});
    close(closed);
}

TEST_F(WebViewTest, LoadStillRunningAtItsTimeoutIsStoppedAndFails) {
    // A first page starts the web and network processes, which can take
    // seconds on a busy machine.
    load(url("/page"));
    ASSERT_TRUE(waitForOutcomes(1));

    // The clock runs from the request, and a busy machine may not have sent it
    // when a short timeout ends. That load fails as well; the next try has a
    // longer timeout, until one ends with the request held at the server.
    int heldAtFailure = 0;
    for (const std::chrono::milliseconds timeout : {400ms, 4000ms, 20000ms}) {
        const std::string path = "/slow/" + std::to_string(timeout.count());
        const size_t before = outcomes_.size();
        web_->setLoadObserver([this, path, &heldAtFailure](LoadOutcome outcome) {
            outcomes_.push_back(outcome);
            heldAtFailure = server_.requestCount(path);
        });
        const auto start = std::chrono::steady_clock::now();
        load(url(path), timeout);
        ASSERT_TRUE(waitForOutcomes(before + 1, timeout + 30s));
        EXPECT_GE(std::chrono::steady_clock::now() - start, timeout - 5ms);
        EXPECT_EQ(outcomes_.size(), before + 1);
        EXPECT_EQ(outcomes_.back(), LoadOutcome::Failed);
        if (heldAtFailure > 0) break;
    }
    EXPECT_EQ(heldAtFailure, 1);
    EXPECT_EQ(delegate_->finished.size(), 1u);
    web_->setLoadObserver([this](LoadOutcome outcome) { outcomes_.push_back(outcome); });

    // The stopped view loads the next page normally.
    const size_t failures = outcomes_.size();
    load(url("/page"));
    ASSERT_TRUE(waitForOutcomes(failures + 1));
    EXPECT_EQ(outcomes_.size(), failures + 1);
    EXPECT_EQ(outcomes_.back(), LoadOutcome::Finished);
    EXPECT_EQ(delegate_->finished.size(), 2u);
}

TEST_F(WebViewTest, MoveToAnotherFragmentOfTheShownPageFinishesWithoutReloading) {
    const Navigation first = load(url("/page#study-65"));
    ASSERT_TRUE(waitForOutcomes(1));

    // WebKit signals nothing for a fragment move; it must still finish once,
    // and its timeout must not fail it later.
    const Navigation second = load(url("/page#study-60"), 300ms);
    ASSERT_TRUE(waitForOutcomes(2));
    runPastTimersOf(301ms);
    EXPECT_EQ(outcomes_, (std::vector<LoadOutcome>{LoadOutcome::Finished, LoadOutcome::Finished}));
    EXPECT_EQ(delegate_->finished, (std::vector<unsigned long long>{first.id(), second.id()}));
    EXPECT_EQ(server_.requestCount("/page"), 1);

    // The same address again is a real load, which WebKit reports itself, once:
    // the load after it is reported alone.
    const Navigation third = load(url("/page#study-60"));
    ASSERT_TRUE(waitForOutcomes(3));
    const Navigation fourth = load(url("/other"));
    ASSERT_TRUE(waitForOutcomes(4));
    EXPECT_EQ(outcomes_, std::vector<LoadOutcome>(4, LoadOutcome::Finished));
    EXPECT_EQ(delegate_->finished,
              (std::vector<unsigned long long>{first.id(), second.id(), third.id(), fourth.id()}));
    EXPECT_EQ(server_.requestCount("/page"), 2);
}

// Counts the connections made to another loopback address: a listening socket
// whose queue the kernel fills whether or not anyone accepts.
class OtherListener {
public:
    OtherListener() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(0x7f000002);  // 127.0.0.2
        socklen_t length = sizeof address;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd_, 64) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            ADD_FAILURE() << "cannot listen on 127.0.0.2";
        port_ = ntohs(address.sin_port);
    }
    ~OtherListener() { close(fd_); }
    std::string url(const std::string& path) const { return "http://127.0.0.2:" + std::to_string(port_) + path; }
    // Connections made so far, each taken off the queue once.
    int connections() {
        for (int accepted; (accepted = accept(fd_, nullptr, nullptr)) >= 0;) {
            close(accepted);
            ++connections_;
        }
        return connections_;
    }

private:
    int fd_ = -1;
    int port_ = 0;
    int connections_ = 0;
};

// Only the configured origin is shown: every way a page has of sending the
// view elsewhere is refused before a request goes out. A refusal is waited
// for in the diagnostics, then a page of the allowed origin is loaded, so
// anything sent meanwhile would have reached the other listener.
class WebViewPolicyTest : public WebViewTest {
protected:
    void SetUp() override {
        configuration_.allowedOrigins = {server_.origin(), "http://localhost:1"};
        WebViewTest::SetUp();
        web_->setExternalLinkHandler([this](const std::string& url) { openedOutside_.push_back(url); });
    }
    size_t refusals() const {
        const auto& all = loggedDiagnostics();
        return static_cast<size_t>(std::count_if(all.begin(), all.end(), [](const std::string& line) {
            return line.starts_with("refused a navigation out of the allowed origins");
        }));
    }
    URL leaving(const std::string& how) const {
        char* to = g_uri_escape_string(other_.url("/taken").c_str(), nullptr, false);
        const URL address = url(how + "?to=" + to);
        g_free(to);
        return address;
    }

    OtherListener other_;
    std::vector<std::string> openedOutside_;
};

TEST_F(WebViewPolicyTest, PageCannotSendTheViewToAnotherAddress) {
    for (const char* how : {"/leave/script", "/leave/link-by-script", "/leave/form", "/leave/frame",
                            "/leave/meta-refresh", "/redirect"}) {
        SCOPED_TRACE(how);
        const size_t before = refusals();
        const size_t loads = outcomes_.size();
        load(leaving(how));
        ASSERT_TRUE(runUntil([&] { return refusals() > before; }, 30s));
        ASSERT_TRUE(waitForOutcomes(loads + 1, 30s));
        load(url("/page"));
        ASSERT_TRUE(waitForOutcomes(loads + 2, 30s));
        EXPECT_EQ(outcomes_.back(), LoadOutcome::Finished);
        EXPECT_EQ(other_.connections(), 0);
    }
    // None of them was a link the person followed.
    EXPECT_TRUE(openedOutside_.empty());
    // The allowed origin's pages load as before.
    EXPECT_GE(server_.requestCount("/page"), 6);
}

TEST_F(WebViewPolicyTest, LinkThePersonFollowsOpensOutsideTheApp) {
    load(leaving("/leave/link"));
    ASSERT_TRUE(waitForOutcomes(1));
    ASSERT_TRUE(platform::testing::waitForFrame(window()));
    gtk_widget_grab_focus(gtk_widget_pick(GTK_WIDGET(gtkWindowOf(window())), 195, 422, GTK_PICK_DEFAULT));
    std::optional<std::optional<std::string>> focused;
    web_->evaluateJavaScriptForText("document.getElementById('link').focus(); document.activeElement.id",
                                    [&focused](std::optional<std::string> id) { focused = std::move(id); });
    ASSERT_TRUE(runUntil([&] { return focused.has_value(); }, 10s));
    ASSERT_EQ(*focused, "link");
    ASSERT_TRUE(platform::testing::pressKeys(window(), {"Return"}));
    ASSERT_TRUE(runUntil([&] { return !openedOutside_.empty(); }, 30s));
    EXPECT_EQ(openedOutside_, std::vector<std::string>{other_.url("/taken")});
    // The view stays on its page.
    load(url("/page"));
    ASSERT_TRUE(waitForOutcomes(2));
    EXPECT_EQ(other_.connections(), 0);
}

TEST_F(WebViewTest, DelegateThatIsGoneIsNotCalled) {
    std::weak_ptr<RecordingDelegate> watch = delegate_;
    delegate_.reset();
    load(url("/page"));
    ASSERT_TRUE(waitForOutcomes(1));
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(outcomes_, std::vector<LoadOutcome>{LoadOutcome::Finished});
}

TEST_F(WebViewTest, ScriptCallbackAfterTheViewIsGoneReturnsQuietly) {
    load(url("/page"));
    ASSERT_TRUE(waitForOutcomes(1));
    bool completed = false;
    web_->evaluateJavaScript("fetch('/mark?value=late')", [&completed] { completed = true; });
    web_->evaluateJavaScriptForText("'late'", [&completed](std::optional<std::string>) { completed = true; });
    web_->removeFromSuperview();
    web_.reset();
    runUntil([&] { return !marks().empty(); }, 3s);
    runFor(200ms);
    EXPECT_FALSE(completed);
}

}  // namespace
}  // namespace platform::test
