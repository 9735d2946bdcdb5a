// SPDX-License-Identifier: Apache-2.0
#pragma once
// The web view's state, shared by web_view.cpp (the engine, loads and their
// outcomes, scripts) and web_view_cover.cpp (the cover that hides the page
// shown before until the one a request brings has painted). Never included
// above platform/.

#include "platform/view_impl.h"
#include "platform/web_engine.h"
#include "platform/web_view.h"

#include <glib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct WebImpl : View::Impl, web_engine::EngineEvents {
    using Engine = web_engine::Engine;

    // The frame is the constraints' to set.
    explicit WebImpl(const WebViewConfiguration& configuration);
    ~WebImpl() override;

    // The engine, created on first use; null when the module cannot be used
    // or is still opening (engineOpening).
    Engine* ensureEngine();
    void sendWaitingLoad(unsigned long long id, const std::string& address);
    void failWithoutEngine(unsigned long long id);
    void setPageDead(bool dead);

    // The engine's events.
    void loadStarted() override;
    void loadCommitted() override;
    void loadFailed(bool internal) override;
    void loadFinished() override;
    void webProcessTerminated(std::string_view reason) override;
    void navigationRefused(const std::string& url, bool openOutside) override;

    void report(LoadOutcome outcome, bool samePage = false);
    void reportLater(unsigned long long id, LoadOutcome outcome, bool samePage = false);
    void startTimeout(std::chrono::milliseconds timeout);
    void timedOut();
    void cancelTimeout();

    // The cover (web_view_cover.cpp).
    void conceal();
    void setCovering(bool on);
    void revealWhenPainted();
    void scriptEnded();
    void watchFrames();
    Color backgroundColor() const { return opaque ? Color::white() : background.value_or(Color{0, 0, 0, 0}); }
    void applyBackground();
    void backgroundChanged() override { applyBackground(); }

    WebViewConfiguration configuration;
    std::unique_ptr<Engine> engine;
    bool engineUnavailable = false;
    bool engineOpening = false;
    // What was asked while the module opened, in order, for when it has.
    std::vector<std::function<void(WebImpl&)>> waitingForEngine;
    std::weak_ptr<NavigationDelegate> delegate;
    std::optional<URLRequest> lastRequest;
    unsigned long long lastNavigation = 0;
    unsigned long long currentNavigation = 0;
    std::optional<unsigned long long> pendingNavigation;
    bool loadFailed_ = false;
    bool failedInternally = false;
    // The current request has been sent again after WebKit failed it internally.
    bool retried = false;
    bool abandoned = false;
    bool suppressFinish = false;
    guint timeoutSource = 0;
    bool opaque = true;
    // A load has finished since the view was made or last left empty.
    bool pageShown = false;
    // The process under the shown page has ended and no load has been asked for since.
    bool pageDead = false;
    std::optional<gint64> lastRecovery;
    std::function<void(LoadOutcome)> loadObserver;
    std::function<void()> scriptObserver;
    std::function<void()> failureHandler;
    std::function<void(const URLRequest&)> recoveryHandler;
    std::function<void(const std::string&)> externalLinkHandler;
    GdkPaintable* framePaintable = nullptr;
    std::vector<std::function<void()>> frameCallbacks;
    // Raised by every request, so a reveal armed for an older one does nothing.
    unsigned revealGeneration = 0;
    bool revealAfterScripts = false;
    int scriptsRunning = 0;
};

inline WebImpl& webImpl(const WebView& view) { return static_cast<WebImpl&>(view.impl()); }

}  // namespace platform
