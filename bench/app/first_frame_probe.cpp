// SPDX-License-Identifier: Apache-2.0
// The app exactly as it starts, plus lines on standard output that the start-up
// benchmark times from outside, as it times the floor program's:
//   FIRST_FRAME  when its first frame has been painted;
//   TAP          with --tap-studio, when it taps the studio tab after that frame,
//   TAPPED       and when the tap's own work has returned (the engine made, the load asked for);
//   TAP_SHOWN    when the window has painted its first frame after the tap;
//   BRIDGE       when the page has answered the first bridge call (web tabs);
//   PAINTED      when the window has painted the page after that call.
// It quits after FIRST_FRAME, or with --hold after BRIDGE (web tabs) and
// otherwise stays until killed, so its memory can be read while it idles;
// with --tap-studio it quits after PAINTED.

#include "app/app_delegate.h"
#include "platform/foundation.h"
#include "platform/button.h"
#include "platform/web_view.h"
#include "platform/window.h"
#include "tests/support/testing.h"

#include <algorithm>
#include <cstdio>

namespace {

bool hasArgument(const char* wanted) {
    const auto& arguments = platform::processArguments();
    return std::find(arguments.begin(), arguments.end(), wanted) != arguments.end();
}

// The first web view in the hierarchy, or null.
std::shared_ptr<platform::WebView> findWebView(const std::shared_ptr<platform::View>& view) {
    if (auto web = std::dynamic_pointer_cast<platform::WebView>(view)) return web;
    for (const auto& subview : view->subviews())
        if (auto web = findWebView(subview)) return web;
    return nullptr;
}

// The button with this title, or null.
platform::Button* findButton(platform::View& view, const std::string& title) {
    if (auto* button = dynamic_cast<platform::Button*>(&view); button && button->title(platform::ControlState::Normal) == title)
        return button;
    for (const auto& subview : view.subviews())
        if (auto* found = findButton(*subview, title)) return found;
    return nullptr;
}

void line(const char* text) {
    std::puts(text);
    std::fflush(stdout);
}

class FirstFrameProbe : public AppDelegate {
public:
    bool didFinishLaunching(platform::Application& application, const platform::LaunchOptions& options) override {
        const bool launched = AppDelegate::didFinishLaunching(application, options);
        const bool hold = hasArgument("--hold");
        const bool tap = hasArgument("--tap-studio");
        const bool web = tap || hasArgument("studio") || hasArgument("hologram");
        if (web) watchBridge(hold);
        window->afterNextFramePresented([this, hold, web, tap] {
            line("FIRST_FRAME");
            if (!hold && !web) platform::Application::shared().terminate(0);
            // A tap as a user's first one, through the button's own click.
            if (platform::Button* studio = tap ? findButton(window->rootViewController()->view(), "🗣️ 3D Studio") : nullptr) {
                line("TAP");
                platform::testing::tap(*studio);
                line("TAPPED");
                window->afterNextFramePresented([] { line("TAP_SHOWN"); });
            }
        });
        return launched;
    }

private:
    // The bridge script runs once per finished load; when its evaluation has
    // ended, the page has answered.
    void watchBridge(bool hold) {
        web_ = findWebView(window->rootViewController()->view().weak_from_this().lock());
        if (!web_) return;
        web_->setLoadObserver([this](platform::LoadOutcome outcome) {
            finished_ = outcome == platform::LoadOutcome::Finished;
            if (!finished_) line("LOAD_FAILED");
        });
        web_->setScriptObserver([this, hold] {
            if (!finished_ || reported_) return;
            reported_ = true;
            line("BRIDGE");
            // The page's drawing of the reading, then the window's frame that shows it.
            // That drawing may have come in already: a change no one sees makes
            // the page draw once more.
            web_->evaluateJavaScript("document.documentElement.style.outline = "
                                     "document.documentElement.style.outline ? '' : '0px solid transparent'");
            web_->afterNextPageFrame([this, hold] {
                window->afterNextFramePresented([hold] {
                    line("PAINTED");
                    if (!hold) platform::Application::shared().terminate(0);
                });
            });
        });
    }

    std::shared_ptr<platform::WebView> web_;
    bool finished_ = false;
    bool reported_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    return platform::applicationMain(argc, argv, [] { return std::make_unique<FirstFrameProbe>(); });
}
