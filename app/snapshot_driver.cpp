// SPDX-License-Identifier: Apache-2.0
#include "app/snapshot_driver.h"

#include "platform/application.h"
#include "platform/motion.h"
#include "platform/web_view.h"

#include <chrono>
#include <iostream>
#include <optional>
#include <string_view>

namespace {

// The web pane's page-load timeout: by then a load has been reported, finished
// or failed, so this only bounds a page that never answers.
constexpr std::chrono::seconds pageLoadPatience{60};

// Settles once the page has rendered what it holds: its second animation frame
// comes after the one that drew the delivered reading.
constexpr std::string_view pageRenderedScript = R"JS(
await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
const studio = window.__halvaneStudio;
return studio ? studio.received : 0;
)JS";
// A change that looks the same but makes the page draw one more frame, which
// comes to the window after every frame before it: once the window has it, it
// shows the reading. (The page's own frames may reach the window after its
// animation frames have run.)
constexpr std::string_view pageRedrawScript =
    "document.documentElement.style.outline = "
    "document.documentElement.style.outline ? '' : '0px solid transparent'";

// The screen has one web view; it holds a request only when a web tab started a load.
platform::WebView* findWebView(platform::View& view) {
    if (auto* web = dynamic_cast<platform::WebView*>(&view)) return web;
    for (const auto& child : view.subviews())
        if (auto* web = findWebView(*child)) return web;
    return nullptr;
}

// A shown web view has a load coming even before it is requested: the first one
// may wait for the studio server to start.
bool isShown(const platform::View& view) {
    for (const platform::View* v = &view; v; v = v->superview())
        if (v->isHidden()) return false;
    return true;
}

}  // namespace

std::shared_ptr<SnapshotDriver> SnapshotDriver::start(platform::Window& window, std::string path) {
    auto driver = std::make_shared<SnapshotDriver>(window, std::move(path));
    driver->watchPageLoad();
    std::weak_ptr<SnapshotDriver> weak = driver;
    platform::OperationQueue::main().addOperationAfter(pageLoadPatience, [weak] {
        if (auto self = weak.lock()) {
            self->patienceOver_ = true;
            self->snapshotWhenReady();
        }
    });
    window.afterNextFramePresented([weak] {
        if (auto self = weak.lock()) {
            self->firstFramePresented_ = true;
            // Already after a frame: a settled screen is taken at once.
            if (self->pageSettled_ && !self->writing_) {
                self->writing_ = true;
                self->writeAndQuit();
            } else {
                self->snapshotWhenReady();
            }
        }
    });
    return driver;
}

SnapshotDriver::SnapshotDriver(platform::Window& window, std::string path) : window_(window), path_(std::move(path)) {}

void SnapshotDriver::watchPageLoad() {
    const auto& controller = window_.rootViewController();
    platform::WebView* web = controller ? findWebView(controller->view()) : nullptr;
    if (!web || !(web->lastRequest() || isShown(*web))) return;
    pageSettled_ = false;
    std::weak_ptr<SnapshotDriver> weak = weak_from_this();
    web->setLoadObserver([weak](platform::LoadOutcome outcome) {
        auto self = weak.lock();
        if (!self || self->pageSettled_) return;
        // A finished load has just handed the bridge script to the page; wait until it has run.
        if (outcome == platform::LoadOutcome::Finished) {
            self->awaitingScript_ = true;
        } else {
            self->pageSettled_ = true;
            self->snapshotWhenReady();
        }
    });
    web->setScriptObserver([weak, web] {
        if (auto self = weak.lock(); self && self->awaitingScript_) self->pageFinished(*web);
    });
}

void SnapshotDriver::pageFinished(platform::WebView& web) {
    awaitingScript_ = false;
    std::weak_ptr<SnapshotDriver> weak = weak_from_this();
    // Whatever the page answers, it has rendered the reading by then.
    web.evaluateAsyncJavaScriptForText(pageRenderedScript, [weak, &web](std::optional<std::string>) {
        if (!weak.lock()) return;
        web.afterNextPageFrame([weak] {
            if (auto self = weak.lock()) {
                self->pageSettled_ = true;
                self->snapshotWhenReady();
            }
        });
        web.evaluateJavaScript(pageRedrawScript);
    });
}

void SnapshotDriver::snapshotWhenReady() {
    if (writing_ || !(patienceOver_ || (firstFramePresented_ && pageSettled_))) return;
    writing_ = true;
    window_.afterNextFramePresented([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->writeAndQuit();
    });
}

void SnapshotDriver::writeAndQuit() {
    std::string error;
    if (!window_.writeSnapshotPng(path_, &error)) {
        std::cerr << "halvane-pocket-cell: cannot write snapshot " << path_ << ": " << error << std::endl;
        platform::Application::shared().terminate(1);
        return;
    }
    platform::Application::shared().terminate(0);
}
