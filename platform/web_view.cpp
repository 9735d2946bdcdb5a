// SPDX-License-Identifier: Apache-2.0
// The web view. WebKit itself sits in the engine module (web_engine.h), loaded
// and created only when a page or script first needs it, so a start that never
// shows a page maps no WebKit library and starts no WebKit process.

#include "platform/web_view.h"

#include "platform/diagnostics.h"
#include "platform/web_view_impl.h"

#include <string>
#include <utility>
#include <vector>

namespace platform {

namespace {

using web_engine::Engine;

// A process that rendered the shown page and ended this long after the last
// recovery is recovered again; sooner, the pane is left empty.
constexpr gint64 recoveryWindowUs = 30 * G_USEC_PER_SEC;

}  // namespace

WebImpl::WebImpl(const WebViewConfiguration& configuration)
    : Impl(ViewKind::Web, newViewWidget()), configuration(configuration) {}

WebImpl::~WebImpl() {
    if (timeoutSource) g_source_remove(timeoutSource);
    if (framePaintable) {
        g_signal_handlers_disconnect_by_data(framePaintable, this);
        g_object_unref(framePaintable);
    }
}

void WebImpl::setPageDead(bool dead) {
    pageDead = dead;
    if (engine) gtk_widget_set_can_target(engine->widget(), !dead);
}

Engine* WebImpl::ensureEngine() {
    if (engine || engineUnavailable || engineOpening) return engine.get();
    // Shown, the view keeps its background while the module opens on a worker.
    // Before its window is shown (a start on a web tab) no frame waits: the
    // module is opened here, and the load leaves soonest.
    GtkWidget* root = GTK_WIDGET(gtk_widget_get_root(gtkWidget()));
    if (root && gtk_widget_get_mapped(root) &&
        !web_engine::openEngineModule([weak = owner->weak_from_this()] {
            std::shared_ptr<View> view = weak.lock();
            if (!view) return;
            auto& impl = static_cast<WebImpl&>(view->impl());
            impl.engineOpening = false;
            impl.ensureEngine();
            for (auto& carryOn : std::exchange(impl.waitingForEngine, {})) carryOn(impl);
        })) {
        engineOpening = true;
        return nullptr;
    }
    engine.reset(web_engine::createEngine(this));
    if (!engine) {
        engineUnavailable = true;
        return nullptr;
    }
    // WebKit's widget stands for the view from now on.
    replaceWidget(engine->widget());
    engine->setAllowedOrigins(configuration.allowedOrigins);
    applyBackground();
    return engine.get();
}

// A request made while the engine's module was opening, in its turn; a fresh
// engine shows no page, so it is never a fragment move.
void WebImpl::sendWaitingLoad(unsigned long long id, const std::string& address) {
    if (!engine) {
        // Unless its timeout has already failed it or a newer request replaced it.
        if (pendingNavigation == id) failWithoutEngine(id);
        return;
    }
    conceal();
    setPageDead(false);
    engine->loadRequest(address);
}

// Without an engine every load fails, quietly, as a failed load does.
void WebImpl::failWithoutEngine(unsigned long long id) {
    cancelTimeout();
    pendingNavigation.reset();
    reportLater(id, LoadOutcome::Failed);
}

void WebImpl::loadStarted() {
    if (!pendingNavigation && abandoned) {
        // A request given up at its timeout started after all: stop it unseen.
        abandoned = false;
        suppressFinish = true;
        engine->stopLoading();
        return;
    }
    currentNavigation = pendingNavigation.value_or(++lastNavigation);
    pendingNavigation.reset();
    loadFailed_ = false;
}

void WebImpl::loadCommitted() {
    // A newer request waiting to start keeps the cover for its own page.
    if (!suppressFinish && !pendingNavigation) revealWhenPainted();
}

void WebImpl::loadFailed(bool internal) {
    loadFailed_ = true;
    failedInternally = internal;
}

void WebImpl::loadFinished() {
    if (suppressFinish) {
        suppressFinish = false;
        return;
    }
    if (failedInternally && !retried && lastRequest && !pendingNavigation) {
        // The request never reached the network: send it once more, as the
        // same navigation and within the same timeout.
        failedInternally = false;
        loadFailed_ = false;
        retried = true;
        logDiagnostic("WebKit failed a load internally before its request left it; sent once more");
        pendingNavigation = currentNavigation;
        engine->loadRequest(lastRequest->url.absoluteString());
        return;
    }
    failedInternally = false;
    // A newer request still waiting to start owns the running timer.
    if (!pendingNavigation) cancelTimeout();
    const LoadOutcome outcome = loadFailed_ ? LoadOutcome::Failed : LoadOutcome::Finished;
    loadFailed_ = false;
    report(outcome);
}

void WebImpl::webProcessTerminated(std::string_view reason) {
    logDiagnostic("the web page's process " + std::string(reason));
    if (!pageShown || !lastRequest) return;
    // WebKit keeps the dead page's last picture in its widget: the view
    // shows its background instead, and takes no input, until a new load.
    conceal();
    setPageDead(true);
    const gint64 now = g_get_monotonic_time();
    if (lastRecovery && now - *lastRecovery < recoveryWindowUs) {
        logDiagnostic("the web page's process ended again within 30 s; the page stays empty until the next load");
        pageShown = false;
        lastRecovery.reset();
        return;
    }
    lastRecovery = now;
    logDiagnostic("loading the page again once");
    // Load the same request again, as a new load, once this signal has returned:
    // through the owner's recovery handler when there is one.
    auto* weak = new std::weak_ptr<View>(owner->weak_from_this());
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        +[](gpointer data) -> gboolean {
            if (std::shared_ptr<View> view = static_cast<std::weak_ptr<View>*>(data)->lock()) {
                auto& web = static_cast<WebView&>(*view);
                const std::optional<URLRequest> request = web.lastRequest();
                if (!request) return G_SOURCE_REMOVE;
                const auto recover = static_cast<WebImpl&>(web.impl()).recoveryHandler;
                if (recover) recover(*request);
                else web.loadRequest(*request);
            }
            return G_SOURCE_REMOVE;
        },
        weak, +[](gpointer data) { delete static_cast<std::weak_ptr<View>*>(data); });
}

void WebImpl::navigationRefused(const std::string& url, bool openOutside) {
    logDiagnostic("refused a navigation out of the allowed origins, to " + url +
                  (openOutside ? "; a followed link, opened in the browser" : ""));
    if (!openOutside) return;
    if (externalLinkHandler) {
        externalLinkHandler(url);
        return;
    }
    GtkRoot* root = gtk_widget_get_root(gtkWidget());
    gtk_show_uri(root && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr, url.c_str(), GDK_CURRENT_TIME);
}

void WebImpl::report(LoadOutcome outcome, bool samePage) {
    std::shared_ptr<View> keepAlive = owner->weak_from_this().lock();
    if (!keepAlive) return;
    auto& self = static_cast<WebView&>(*owner);
    if (outcome == LoadOutcome::Finished) {
        pageShown = true;
        if (auto navigationDelegate = delegate.lock())
            navigationDelegate->webViewDidFinish(self, Navigation(currentNavigation));
        if (samePage) {
            if (scriptsRunning == 0) revealWhenPainted();
            else revealAfterScripts = true;
        }
    } else if (failureHandler && !pendingNavigation) {
        // A newer request waiting to start means this load was only replaced.
        failureHandler();
    }
    if (loadObserver) loadObserver(outcome);
}

// Reports the outcome of navigation id from the main loop, like a real load would.
void WebImpl::reportLater(unsigned long long id, LoadOutcome outcome, bool samePage) {
    struct Later {
        std::weak_ptr<View> owner;
        unsigned long long id;
        LoadOutcome outcome;
        bool samePage;
        unsigned generation;
    };
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        +[](gpointer data) -> gboolean {
            const auto* later = static_cast<Later*>(data);
            if (std::shared_ptr<View> view = later->owner.lock()) {
                auto& impl = static_cast<WebImpl&>(view->impl());
                impl.currentNavigation = later->id;
                // A newer request owns the cover by now.
                impl.report(later->outcome, later->samePage && impl.revealGeneration == later->generation);
            }
            return G_SOURCE_REMOVE;
        },
        new Later{owner->weak_from_this(), id, outcome, samePage, revealGeneration},
        +[](gpointer data) { delete static_cast<Later*>(data); });
}

void WebImpl::startTimeout(std::chrono::milliseconds timeout) {
    cancelTimeout();
    if (timeout.count() <= 0) return;
    timeoutSource = g_timeout_add(static_cast<guint>(timeout.count()), +[](gpointer data) -> gboolean {
        static_cast<WebImpl*>(data)->timedOut();
        return G_SOURCE_REMOVE;
    }, this);
}

void WebImpl::timedOut() {
    timeoutSource = 0;
    loadFailed_ = true;
    if (pendingNavigation) {
        // WebKit has not started the request yet, so it may never report on
        // it: it fails here, and a late start is stopped.
        currentNavigation = *pendingNavigation;
        pendingNavigation.reset();
        abandoned = true;
        // Without an engine yet, the request is sent once it exists and then stopped at its start.
        if (engine) engine->stopLoading();
        loadFailed_ = false;
        report(LoadOutcome::Failed);
        return;
    }
    // Stopping makes WebKit end the load with load-failed, then finished.
    engine->stopLoading();
}

void WebImpl::cancelTimeout() {
    if (timeoutSource) g_source_remove(timeoutSource);
    timeoutSource = 0;
}

namespace {

enum class ScriptKind { Plain, AsyncFunctionBody };

void evaluate(WebView& view, std::string_view script, bool wantsText,
              std::function<void(std::optional<std::string>)> completion, ScriptKind kind = ScriptKind::Plain) {
    Engine* engine = webImpl(view).ensureEngine();
    if (webImpl(view).engineOpening) {
        webImpl(view).waitingForEngine.push_back(
            [script = std::string(script), wantsText, completion = std::move(completion), kind](WebImpl& impl) mutable {
                evaluate(static_cast<WebView&>(*impl.owner), script, wantsText, std::move(completion), kind);
            });
        return;
    }
    // The owner is held weakly: nothing is called once the view is gone.
    auto finish = [owner = view.weak_from_this(), wantsText, counted = engine != nullptr,
                   completion = std::move(completion)](std::optional<std::string> text) {
        std::shared_ptr<View> alive = owner.lock();
        if (!alive) return;
        if (completion) completion(wantsText ? std::move(text) : std::nullopt);
        auto& impl = webImpl(static_cast<WebView&>(*alive));
        if (counted) impl.scriptEnded();
        if (impl.scriptObserver) impl.scriptObserver();
    };
    if (engine) {
        ++webImpl(view).scriptsRunning;
        if (kind == ScriptKind::AsyncFunctionBody) engine->evaluateAsync(script, std::move(finish));
        else engine->evaluate(script, std::move(finish));
        return;
    }
    // No engine, so the script cannot run: it ends from the main loop, as a failed one does.
    using Finish = decltype(finish);
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        +[](gpointer data) -> gboolean {
            (*static_cast<Finish*>(data))(std::nullopt);
            return G_SOURCE_REMOVE;
        },
        new Finish(std::move(finish)), +[](gpointer data) { delete static_cast<Finish*>(data); });
}

// WebKit moves to another fragment of the page it shows without loading and
// without any load signal; such a request would otherwise never finish.
bool isFragmentNavigation(const Engine& engine, const std::string& destination) {
    const std::string shown = engine.uri();
    if (shown.empty() || engine.isLoading()) return false;
    const std::size_t hash = destination.find('#');
    // The very address shown is loaded again in full, with its own signals.
    if (hash == std::string::npos || shown == destination) return false;
    return std::string_view(shown).substr(0, shown.find('#')) == std::string_view(destination).substr(0, hash);
}

}  // namespace

std::shared_ptr<WebView> WebView::create(Rect, const WebViewConfiguration& configuration) {
    return std::shared_ptr<WebView>(new WebView(std::make_unique<WebImpl>(configuration)));
}

void WebView::setNavigationDelegate(std::weak_ptr<NavigationDelegate> delegate) {
    webImpl(*this).delegate = std::move(delegate);
}

void WebView::prepareEngine() { webImpl(*this).ensureEngine(); }

Navigation WebView::loadRequest(const URLRequest& request) {
    auto& impl = webImpl(*this);
    impl.lastRequest = request;
    const unsigned long long id = ++impl.lastNavigation;
    const std::string address = request.url.absoluteString();
    Engine* engine = impl.ensureEngine();
    if (!engine && !impl.engineOpening) {
        impl.failWithoutEngine(id);
        return Navigation(id);
    }
    // A dead page keeps its address but no document: any request loads in full.
    const bool fragmentMove = engine && !impl.pageDead && isFragmentNavigation(*engine, address);
    impl.conceal();
    impl.setPageDead(false);
    if (fragmentMove) {
        // The page stays loaded, so this navigation is finished as soon as
        // WebKit has taken it: report it from the main loop, like a real load.
        impl.cancelTimeout();
        impl.pendingNavigation.reset();
        impl.abandoned = false;
        engine->loadUri(address);
        impl.reportLater(id, LoadOutcome::Finished, true);
        return Navigation(id);
    }
    impl.pendingNavigation = id;
    impl.abandoned = false;
    impl.retried = false;
    impl.startTimeout(request.timeoutInterval);
    if (engine) engine->loadRequest(address);
    // The engine's module is opening: sent once the engine exists, its timeout running from now.
    else impl.waitingForEngine.push_back([id, address](WebImpl& impl) { impl.sendWaitingLoad(id, address); });
    return Navigation(id);
}

const std::optional<URLRequest>& WebView::lastRequest() const { return webImpl(*this).lastRequest; }

void WebView::evaluateJavaScript(std::string_view script, std::function<void()> completion) {
    std::function<void(std::optional<std::string>)> done;
    if (completion) done = [completion = std::move(completion)](std::optional<std::string>) { completion(); };
    evaluate(*this, script, false, std::move(done));
}

void WebView::evaluateJavaScriptForText(std::string_view script,
                                        std::function<void(std::optional<std::string>)> completion) {
    evaluate(*this, script, true, std::move(completion));
}

void WebView::evaluateAsyncJavaScriptForText(std::string_view functionBody,
                                             std::function<void(std::optional<std::string>)> completion) {
    evaluate(*this, functionBody, true, std::move(completion), ScriptKind::AsyncFunctionBody);
}

void WebView::setLoadFailureHandler(std::function<void()> handler) {
    webImpl(*this).failureHandler = std::move(handler);
}

void WebView::setRecoveryHandler(std::function<void(const URLRequest&)> handler) {
    webImpl(*this).recoveryHandler = std::move(handler);
}

void WebView::setExternalLinkHandler(std::function<void(const std::string& url)> handler) {
    webImpl(*this).externalLinkHandler = std::move(handler);
}

void WebView::setLoadObserver(std::function<void(LoadOutcome)> observer) {
    webImpl(*this).loadObserver = std::move(observer);
}

void WebView::setScriptObserver(std::function<void()> observer) { webImpl(*this).scriptObserver = std::move(observer); }

}  // namespace platform
