#include "app/snapshot_driver.h"

#include "platform/application.h"
#include "platform/web_view.h"

#include <iostream>

namespace {

// The screen has one web view; it has a request only when a web tab started a load.
platform::WebView* findWebView(platform::View& view) {
    if (auto* web = dynamic_cast<platform::WebView*>(&view)) return web;
    for (const auto& child : view.subviews())
        if (auto* web = findWebView(*child)) return web;
    return nullptr;
}

}  // namespace

std::shared_ptr<SnapshotDriver> SnapshotDriver::start(platform::Window& window, std::string path) {
    auto driver = std::make_shared<SnapshotDriver>(window, std::move(path));
    driver->watch();
    return driver;
}

SnapshotDriver::SnapshotDriver(platform::Window& window, std::string path) : window_(window), path_(std::move(path)) {}

void SnapshotDriver::watch() {
    std::weak_ptr<SnapshotDriver> weak = weak_from_this();
    platform::WebView* web = window_.rootViewController() ? findWebView(window_.rootViewController()->view()) : nullptr;
    if (web && web->lastRequest()) {
        pageSettled_ = false;
        web->setLoadObserver([weak](platform::LoadOutcome outcome) {
            auto self = weak.lock();
            if (!self || self->pageSettled_) return;
            // A finished load has already handed its script to the page; wait for it to run.
            if (outcome == platform::LoadOutcome::Finished)
                self->awaitingScript_ = true;
            else
                self->settle();
        });
        web->setScriptObserver([weak] {
            if (auto self = weak.lock(); self && self->awaitingScript_) self->settle();
        });
    }
    window_.afterNextFramePresented([weak] {
        auto self = weak.lock();
        if (!self) return;
        self->frameDrawn_ = true;
        self->writeWhenReady();
    });
}

void SnapshotDriver::settle() {
    pageSettled_ = true;
    awaitingScript_ = false;
    writeWhenReady();
}

void SnapshotDriver::writeWhenReady() {
    if (written_ || !frameDrawn_ || !pageSettled_) return;
    written_ = true;
    std::string error;
    if (!window_.writeSnapshotPng(path_, &error)) {
        std::cerr << "halvane-pocket-cell: cannot write snapshot " << path_ << ": " << error << std::endl;
        platform::Application::shared().terminate(1);
        return;
    }
    platform::Application::shared().terminate(0);
}
