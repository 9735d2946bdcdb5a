// SPDX-License-Identifier: Apache-2.0
// The app exactly as it starts, plus lines on standard output that the start-up
// benchmark times from outside, as it times the floor program's:
//   FIRST_FRAME  when its first frame has been painted;
//   BRIDGE       when the page has answered the first bridge call (web tabs).
// It quits after FIRST_FRAME, or with --hold after BRIDGE (web tabs) and
// otherwise stays until killed, so its memory can be read while it idles.

#include "app/app_delegate.h"
#include "platform/foundation.h"
#include "platform/web_view.h"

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

void line(const char* text) {
    std::puts(text);
    std::fflush(stdout);
}

class FirstFrameProbe : public AppDelegate {
public:
    bool didFinishLaunching(platform::Application& application, const platform::LaunchOptions& options) override {
        const bool launched = AppDelegate::didFinishLaunching(application, options);
        const bool hold = hasArgument("--hold");
        const bool web = hasArgument("studio") || hasArgument("hologram");
        if (web) watchBridge(hold);
        window->afterNextFramePresented([hold, web] {
            line("FIRST_FRAME");
            if (!hold && !web) platform::Application::shared().terminate(0);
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
            if (!hold) platform::Application::shared().terminate(0);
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
