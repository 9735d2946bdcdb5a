// The web view over WebKitGTK 6.0's C API.

#include "platform/web_view.h"

#include "platform/view_impl.h"

#include <webkit/webkit.h>

namespace platform {

namespace {

struct WebImpl : View::Impl {
    WebImpl(Rect frame, const WebViewConfiguration& configuration)
        : Impl(ViewKind::Web), configuration(configuration), initialFrame(frame) {
        // Inline playback is the only kind a desktop web view has, so the
        // configuration needs no WebKit setting.
        web = GTK_WIDGET(g_object_ref_sink(webkit_web_view_new()));
        gtk_widget_set_parent(web, gtkWidget());
        connectSignals();
        applyBackground();
    }

    ~WebImpl() override {
        if (timeoutSource) g_source_remove(timeoutSource);
        g_signal_handlers_disconnect_by_data(web, this);
        gtk_widget_unparent(web);
        g_object_unref(web);
    }

    WebKitWebView* webView() const { return WEBKIT_WEB_VIEW(web); }

    // Every WebKit signal this wrapper listens to is connected here.
    void connectSignals() {
        g_signal_connect(web, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, WebImpl* self) {
                             self->loadChanged(event);
                         }),
                         this);
        g_signal_connect(web, "load-failed",
                         G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char*, GError*, WebImpl* self) -> gboolean {
                             self->loadFailed = true;
                             // Handled: no error page replaces what the view shows.
                             return TRUE;
                         }),
                         this);
    }

    void loadChanged(WebKitLoadEvent event) {
        if (event == WEBKIT_LOAD_STARTED) {
            if (!pendingNavigation && abandoned) {
                // A request given up at its timeout started after all: stop it unseen.
                abandoned = false;
                suppressFinish = true;
                webkit_web_view_stop_loading(webView());
                return;
            }
            currentNavigation = pendingNavigation.value_or(++lastNavigation);
            pendingNavigation.reset();
            loadFailed = false;
            return;
        }
        if (event != WEBKIT_LOAD_FINISHED) return;
        if (suppressFinish) {
            suppressFinish = false;
            return;
        }
        // A newer request still waiting to start owns the running timer.
        if (!pendingNavigation) cancelTimeout();
        const LoadOutcome outcome = loadFailed ? LoadOutcome::Failed : LoadOutcome::Finished;
        loadFailed = false;
        report(outcome);
    }

    void report(LoadOutcome outcome) {
        std::shared_ptr<View> keepAlive = owner->weak_from_this().lock();
        if (!keepAlive) return;
        auto& self = static_cast<WebView&>(*owner);
        if (outcome == LoadOutcome::Finished)
            if (auto navigationDelegate = delegate.lock())
                navigationDelegate->webViewDidFinish(self, Navigation(currentNavigation));
        if (loadObserver) loadObserver(outcome);
    }

    void startTimeout(std::chrono::milliseconds timeout) {
        cancelTimeout();
        if (timeout.count() <= 0) return;
        timeoutSource = g_timeout_add(static_cast<guint>(timeout.count()), +[](gpointer data) -> gboolean {
            static_cast<WebImpl*>(data)->timedOut();
            return G_SOURCE_REMOVE;
        }, this);
    }

    void timedOut() {
        timeoutSource = 0;
        loadFailed = true;
        if (pendingNavigation) {
            // WebKit has not started the request yet, so it may never report on
            // it: it fails here, and a late start is stopped.
            currentNavigation = *pendingNavigation;
            pendingNavigation.reset();
            abandoned = true;
            webkit_web_view_stop_loading(webView());
            loadFailed = false;
            report(LoadOutcome::Failed);
            return;
        }
        // Stopping makes WebKit end the load with load-failed, then FINISHED.
        webkit_web_view_stop_loading(webView());
    }

    void cancelTimeout() {
        if (timeoutSource) g_source_remove(timeoutSource);
        timeoutSource = 0;
    }

    void applyBackground() {
        const Color color = opaque ? Color::white() : background.value_or(Color{0, 0, 0, 0});
        const GdkRGBA rgba = toRgba(color);
        webkit_web_view_set_background_color(webView(), &rgba);
    }

    void backgroundChanged() override { applyBackground(); }

    Measure measureContent(GtkOrientation orientation, int) const override {
        const double size = orientation == GTK_ORIENTATION_HORIZONTAL ? initialFrame.size.width
                                                                      : initialFrame.size.height;
        return {0, static_cast<int>(size)};
    }

    void allocateContent(int width, int height) override {
        measureChild(web, GTK_ORIENTATION_HORIZONTAL, -1);
        GtkAllocation allocation{0, 0, width, height};
        gtk_widget_size_allocate(web, &allocation, -1);
        for (auto& subview : subviews) allocateLoose(subview->impl().gtkWidget());
    }

    WebViewConfiguration configuration;
    Rect initialFrame;
    GtkWidget* web = nullptr;
    std::weak_ptr<NavigationDelegate> delegate;
    std::optional<URLRequest> lastRequest;
    unsigned long long lastNavigation = 0;
    unsigned long long currentNavigation = 0;
    std::optional<unsigned long long> pendingNavigation;
    unsigned long long fragmentNavigation = 0;
    bool loadFailed = false;
    bool abandoned = false;
    bool suppressFinish = false;
    guint timeoutSource = 0;
    bool opaque = true;
    std::function<void(LoadOutcome)> loadObserver;
    std::function<void()> scriptObserver;
};

WebImpl& webImpl(const WebView& view) { return static_cast<WebImpl&>(view.impl()); }

// Carried through an evaluation; the owner is held weakly.
struct ScriptCall {
    std::weak_ptr<View> owner;
    bool wantsText = false;
    std::function<void(std::optional<std::string>)> completion;
};

void evaluate(WebView& view, std::string_view script, std::unique_ptr<ScriptCall> call) {
    webkit_web_view_evaluate_javascript(
        webImpl(view).webView(), script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<ScriptCall> call(static_cast<ScriptCall*>(data));
            // A script error is reported to the caller only as a missing result.
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            std::optional<std::string> text;
            if (value && call->wantsText) {
                char* converted = jsc_value_to_string(value);
                if (converted) text = converted;
                g_free(converted);
            }
            if (value) g_object_unref(value);
            std::shared_ptr<View> owner = call->owner.lock();
            if (!owner) return;
            if (call->completion) call->completion(std::move(text));
            auto& impl = webImpl(static_cast<WebView&>(*owner));
            if (impl.scriptObserver) impl.scriptObserver();
        },
        call.release());
}

}  // namespace

std::shared_ptr<WebView> WebView::create(Rect frame, const WebViewConfiguration& configuration) {
    return std::shared_ptr<WebView>(new WebView(std::make_unique<WebImpl>(frame, configuration)));
}

void WebView::setNavigationDelegate(std::weak_ptr<NavigationDelegate> delegate) {
    webImpl(*this).delegate = std::move(delegate);
}

namespace {

// WebKit moves to another fragment of the page it shows without loading and
// without any load signal; such a request would otherwise never finish.
bool isFragmentNavigation(WebKitWebView* view, const std::string& destination) {
    const char* current = webkit_web_view_get_uri(view);
    if (!current || webkit_web_view_is_loading(view)) return false;
    const std::string_view shown(current);
    const std::size_t hash = destination.find('#');
    // The very address shown is loaded again in full, with its own signals.
    if (hash == std::string::npos || shown == destination) return false;
    return shown.substr(0, shown.find('#')) == std::string_view(destination).substr(0, hash);
}

}  // namespace

// Every cache policy loads with WebKit's default, which follows the protocol's rules.
Navigation WebView::loadRequest(const URLRequest& request) {
    auto& impl = webImpl(*this);
    impl.lastRequest = request;
    const unsigned long long id = ++impl.lastNavigation;
    if (isFragmentNavigation(impl.webView(), request.url.absoluteString())) {
        // The page stays loaded, so this navigation is finished as soon as
        // WebKit has taken it: report it from the main loop, like a real load.
        impl.cancelTimeout();
        impl.pendingNavigation.reset();
        impl.abandoned = false;
        webkit_web_view_load_uri(impl.webView(), request.url.absoluteString().c_str());
        auto* owner = new std::weak_ptr<View>(weak_from_this());
        g_idle_add_full(
            G_PRIORITY_DEFAULT, +[](gpointer data) -> gboolean {
                if (std::shared_ptr<View> view = static_cast<std::weak_ptr<View>*>(data)->lock()) {
                    auto& impl = webImpl(static_cast<WebView&>(*view));
                    impl.currentNavigation = impl.fragmentNavigation;
                    impl.report(LoadOutcome::Finished);
                }
                return G_SOURCE_REMOVE;
            },
            owner, +[](gpointer data) { delete static_cast<std::weak_ptr<View>*>(data); });
        impl.fragmentNavigation = id;
        return Navigation(id);
    }
    impl.pendingNavigation = id;
    impl.abandoned = false;
    impl.startTimeout(request.timeoutInterval);
    WebKitURIRequest* uriRequest = webkit_uri_request_new(request.url.absoluteString().c_str());
    webkit_web_view_load_request(impl.webView(), uriRequest);
    g_object_unref(uriRequest);
    return Navigation(id);
}

const std::optional<URLRequest>& WebView::lastRequest() const { return webImpl(*this).lastRequest; }

void WebView::evaluateJavaScript(std::string_view script, std::function<void()> completion) {
    auto call = std::make_unique<ScriptCall>();
    call->owner = weak_from_this();
    if (completion) call->completion = [completion = std::move(completion)](std::optional<std::string>) { completion(); };
    evaluate(*this, script, std::move(call));
}

void WebView::evaluateJavaScriptForText(std::string_view script,
                                        std::function<void(std::optional<std::string>)> completion) {
    auto call = std::make_unique<ScriptCall>();
    call->owner = weak_from_this();
    call->wantsText = true;
    call->completion = std::move(completion);
    evaluate(*this, script, std::move(call));
}

void WebView::setOpaque(bool opaque) {
    auto& impl = webImpl(*this);
    impl.opaque = opaque;
    impl.applyBackground();
}

bool WebView::isOpaque() const { return webImpl(*this).opaque; }

void WebView::setLoadObserver(std::function<void(LoadOutcome)> observer) {
    webImpl(*this).loadObserver = std::move(observer);
}

void WebView::setScriptObserver(std::function<void()> observer) { webImpl(*this).scriptObserver = std::move(observer); }

}  // namespace platform
