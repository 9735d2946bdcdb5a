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

// Settles once the page has drawn what it holds: the second animation frame
// comes after the frame holding the delivered reading has been rendered, and
// WebKit renders a frame only after the one before it has been shown.
constexpr std::string_view pagePaintedScript = R"JS(
await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
const studio = window.__halvaneStudio;
return studio ? studio.received : 0;
)JS";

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
    // Whatever the page answers, it has painted by then; the picture follows one frame of the window later.
    web.evaluateAsyncJavaScriptForText(pagePaintedScript, [weak = weak_from_this()](std::optional<std::string>) {
        if (auto self = weak.lock()) {
            self->pageSettled_ = true;
            self->snapshotWhenReady();
        }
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
