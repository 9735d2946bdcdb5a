// SPDX-License-Identifier: Apache-2.0
// The web engine module: WebKitGTK 6.0 behind platform/web_engine.h. Built as a
// shared object of its own and loaded by WebView the first time it is needed.

#include "platform/web_engine.h"

#include <webkit/webkit.h>

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <string>

namespace {

using platform::web_engine::EngineEvents;

// The code WebKit gives a load it failed itself ("WebKit encountered an internal error").
constexpr int internalErrorCode = 300;

const char* terminationReasonText(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED: return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return "was terminated by the app";
    }
    return "ended for an unknown reason";
}

// Moves the page's own focus to its first or last element that Tab reaches:
// positive tab indexes first, in their order, then document order.
constexpr const char* focusPageEdgeFunction = R"JS((function (first) {
  const reachable = [...document.querySelectorAll(
      'a[href], area[href], button, input, select, textarea, iframe, summary, [contenteditable], [tabindex]')]
    .filter((e) => e.tabIndex >= 0 && !e.disabled && e.getClientRects().length > 0);
  const rank = (e) => (e.tabIndex > 0 ? e.tabIndex : Number.MAX_SAFE_INTEGER);
  reachable.sort((a, b) => rank(a) - rank(b));
  const target = first ? reachable[0] : reachable[reachable.length - 1];
  if (target) target.focus({ focusVisible: true });
}))JS";

// The keyboard through the page and back. WebKit hands the focus back when
// Tab leaves the page's last element (or Shift+Tab its first) in two ways at
// once: it asks the toplevel to move on from the web view (UIClient::takeFocus
// calls gtk_widget_child_focus on the root), and it passes the Tab key on as
// unhandled, so GtkWindow's own Tab binding moves the focus as well. WebKitGTK
// 2.50 built for GTK 4 gives the web view no focus handler of its own, so
// GTK's default one then moves into the web view's own children, a focusable
// GtkTextView WebKit keeps there: the focus lands in that hidden text view and
// Tab never leaves it again. Seen with 2.50.6 on GTK 4.8.3; upstream main
// still sets no focus handler for GTK 4 in WebKitWebViewBase.cpp (only
// move_focus), so no release fixes it yet and the check names the last
// version verified.
bool webViewFocusesItsOwnChildren() {
    return webkit_get_major_version() == 2 && webkit_get_minor_version() <= 50;
}

struct HpcPageView {
    WebKitWebView parent;
    // The page has handed the focus back in this direction once; the second
    // of WebKit's two requests moves it on.
    std::optional<GtkDirectionType> handingBack;
};
struct HpcPageViewClass {
    WebKitWebViewClass parent;
};
G_DEFINE_TYPE(HpcPageView, hpc_page_view, WEBKIT_TYPE_WEB_VIEW)

// The page is one stop of the window's focus chain. Coming in, the web view
// takes the focus and gives it to the page's first element (its last, going
// backwards), as a browser does. Asked to move on while it holds the focus,
// the page is handing it back: the first of WebKit's two requests keeps it
// here, the second moves it on to the next native control, so a Tab at the
// page's end moves one stop, not two.
gboolean pageViewFocus(GtkWidget* widget, GtkDirectionType direction) {
    if (!webViewFocusesItsOwnChildren()) return GTK_WIDGET_CLASS(hpc_page_view_parent_class)->focus(widget, direction);
    auto* page = reinterpret_cast<HpcPageView*>(widget);
    if (gtk_widget_is_focus(widget) || gtk_widget_get_focus_child(widget)) {
        if (page->handingBack == direction) {
            page->handingBack.reset();
            return FALSE;
        }
        page->handingBack = direction;
        return TRUE;
    }
    page->handingBack.reset();
    if (!gtk_widget_grab_focus(widget)) return FALSE;
    const bool first = direction != GTK_DIR_TAB_BACKWARD && direction != GTK_DIR_UP && direction != GTK_DIR_LEFT;
    const std::string script = std::string(focusPageEdgeFunction) + (first ? "(true)" : "(false)");
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(widget), script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
    return TRUE;
}

void hpc_page_view_class_init(HpcPageViewClass* pageClass) { GTK_WIDGET_CLASS(pageClass)->focus = pageViewFocus; }
void hpc_page_view_init(HpcPageView* page) { new (&page->handingBack) std::optional<GtkDirectionType>(); }

// WebKitGTK 2.50's first web view probes GL on an EGL display of its own and
// returns with no EGL context current. GTK 4.8 trusts its own record of the
// current context, so its GL renderer stops binding its context and aborts in
// gsk_gl_driver_cache_texture (texture_id > 0) once the window has drawn before
// (a web view made after a native start). Clearing the record makes GTK bind
// its context again. GTK 4.14 asks EGL whether the context is still current
// (gdk_gl_context_make_current's is_current check).
GtkWidget* newWebView() {
    GtkWidget* web = GTK_WIDGET(g_object_new(hpc_page_view_get_type(), nullptr));
    if (gtk_get_major_version() == 4 && gtk_get_minor_version() < 14 && gdk_gl_context_get_current())
        gdk_gl_context_clear_current();
    return web;
}

// "scheme://host:port" of an absolute address, the port spelled out even when
// it is the scheme's default; empty when the address has no host.
std::string originOf(const char* address) {
    GUri* uri = g_uri_parse(address, G_URI_FLAGS_NONE, nullptr);
    if (!uri) return {};
    std::string origin;
    const char* scheme = g_uri_get_scheme(uri);
    const char* host = g_uri_get_host(uri);
    if (scheme && host && *host) {
        int port = g_uri_get_port(uri);
        if (port < 0) port = g_ascii_strcasecmp(scheme, "https") == 0 ? 443 : g_ascii_strcasecmp(scheme, "http") == 0 ? 80 : 0;
        char* lowerScheme = g_ascii_strdown(scheme, -1);
        char* lowerHost = g_ascii_strdown(host, -1);
        origin = std::string(lowerScheme) + "://" + lowerHost + ":" + std::to_string(port);
        g_free(lowerScheme);
        g_free(lowerHost);
    }
    g_uri_unref(uri);
    return origin;
}

class WebKitEngine final : public platform::web_engine::Engine {
public:
    explicit WebKitEngine(EngineEvents* events)
        : events_(events), web_(GTK_WIDGET(g_object_ref_sink(newWebView()))) {
        // Inline playback is the only kind a desktop web view has, so the
        // configuration needs no WebKit setting.
        g_signal_connect(web_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                             auto* self = static_cast<WebKitEngine*>(data);
                             if (event == WEBKIT_LOAD_STARTED) self->events_->loadStarted();
                             else if (event == WEBKIT_LOAD_COMMITTED) self->events_->loadCommitted();
                             else if (event == WEBKIT_LOAD_FINISHED) self->events_->loadFinished();
                         }),
                         this);
        g_signal_connect(web_, "load-failed",
                         G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char*, GError* error, gpointer data) -> gboolean {
                             // WebKit's own internal error: the request never left it, as
                             // when the network process has just ended.
                             const bool internal = error && error->domain == g_quark_from_static_string(
                                                                                "WebKitErrorDomain") &&
                                                   error->code == internalErrorCode;
                             static_cast<WebKitEngine*>(data)->events_->loadFailed(internal);
                             // Handled: no error page replaces what the view shows.
                             return TRUE;
                         }),
                         this);
        // The page's title names the view for assistive technology; unnamed, GTK
        // would announce the widget's type name.
        g_signal_connect(web_, "notify::title", G_CALLBACK(+[](GObject* web, GParamSpec*, gpointer) {
                             const char* title = webkit_web_view_get_title(WEBKIT_WEB_VIEW(web));
                             gtk_accessible_update_property(GTK_ACCESSIBLE(web), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                                            title ? title : "", -1);
                         }),
                         this);
        gtk_accessible_update_property(GTK_ACCESSIBLE(web_), GTK_ACCESSIBLE_PROPERTY_LABEL, "", -1);
        g_signal_connect(web_, "decide-policy", G_CALLBACK(&WebKitEngine::decidePolicy), this);
        g_signal_connect(web_, "web-process-terminated",
                         G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
                             static_cast<WebKitEngine*>(data)->events_->webProcessTerminated(
                                 terminationReasonText(reason));
                         }),
                         this);
    }

    ~WebKitEngine() override {
        g_signal_handlers_disconnect_by_data(web_, this);
        g_object_unref(web_);
    }

    GtkWidget* widget() override { return web_; }

    void loadRequest(const std::string& url) override {
        // Every cache policy loads with WebKit's default, which follows the protocol's rules.
        WebKitURIRequest* request = webkit_uri_request_new(url.c_str());
        webkit_web_view_load_request(view(), request);
        g_object_unref(request);
    }

    void loadUri(const std::string& url) override { webkit_web_view_load_uri(view(), url.c_str()); }
    void stopLoading() override { webkit_web_view_stop_loading(view()); }

    std::string uri() const override {
        const char* shown = webkit_web_view_get_uri(view());
        return shown ? shown : "";
    }

    bool isLoading() const override { return webkit_web_view_is_loading(view()); }

    void setBackgroundColor(const GdkRGBA& color) override { webkit_web_view_set_background_color(view(), &color); }

    void setAllowedOrigins(const std::vector<std::string>& origins) override {
        allowedOrigins_.clear();
        for (const std::string& origin : origins)
            if (std::string normal = originOf(origin.c_str()); !normal.empty()) allowedOrigins_.push_back(normal);
        anyOrigin_ = origins.empty();
        // A link opens a connection to its address as it is clicked, before the
        // navigation is asked about: an address the view may not go to gets none.
        setFeature("LinkPreconnect", anyOrigin_);
    }

    void evaluate(std::string_view script, std::function<void(std::optional<std::string>)> done) override {
        webkit_web_view_evaluate_javascript(
            view(), script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
            +[](GObject* source, GAsyncResult* result, gpointer data) {
                finishWithText(data, webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr));
            },
            new Done(std::move(done)));
    }

    void evaluateAsync(std::string_view functionBody, std::function<void(std::optional<std::string>)> done) override {
        webkit_web_view_call_async_javascript_function(
            view(), functionBody.data(), static_cast<gssize>(functionBody.size()), nullptr, nullptr, nullptr, nullptr,
            +[](GObject* source, GAsyncResult* result, gpointer data) {
                finishWithText(data, webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                                           result, nullptr));
            },
            new Done(std::move(done)));
    }

private:
    using Done = std::function<void(std::optional<std::string>)>;

    // Sets one of WebKit's features that the embedder controls, when this version has it.
    void setFeature(const char* identifier, bool enabled) {
        WebKitFeatureList* features = webkit_settings_get_all_features();
        for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
            WebKitFeature* feature = webkit_feature_list_get(features, i);
            if (g_strcmp0(webkit_feature_get_identifier(feature), identifier) == 0)
                webkit_settings_set_feature_enabled(webkit_web_view_get_settings(view()), feature, enabled);
        }
        webkit_feature_list_unref(features);
    }

    bool allows(const char* address) const {
        if (anyOrigin_) return true;
        // A frame's own empty documents load nothing from anywhere.
        if (g_strcmp0(address, "about:blank") == 0 || g_strcmp0(address, "about:srcdoc") == 0) return true;
        const std::string origin = originOf(address);
        return !origin.empty() && std::find(allowedOrigins_.begin(), allowedOrigins_.end(), origin) != allowedOrigins_.end();
    }

    // Every navigation of every frame asks here before its request goes out,
    // redirects included. A new window is never opened in the app.
    static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer data) {
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
        auto* self = static_cast<WebKitEngine*>(data);
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* address = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        const bool allowed = self->allows(address);
        if (allowed && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
        webkit_policy_decision_ignore(decision);
        if (!allowed) {
            const bool followedByPerson =
                webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
                webkit_navigation_action_is_user_gesture(action);
            self->events_->navigationRefused(address ? address : "", followedByPerson);
        }
        return TRUE;
    }

    // A script error reaches the caller only as a missing result.
    static void finishWithText(gpointer data, JSCValue* value) {
        std::unique_ptr<Done> done(static_cast<Done*>(data));
        std::optional<std::string> text;
        if (value) {
            char* converted = jsc_value_to_string(value);
            if (converted) text = converted;
            g_free(converted);
            g_object_unref(value);
        }
        (*done)(std::move(text));
    }

    WebKitWebView* view() const { return WEBKIT_WEB_VIEW(web_); }

    EngineEvents* events_;
    GtkWidget* web_;
    std::vector<std::string> allowedOrigins_;
    bool anyOrigin_ = true;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) platform::web_engine::Engine* halvane_web_engine_create(
    int version, EngineEvents* events) {
    if (version != platform::web_engine::interfaceVersion) return nullptr;
    return new WebKitEngine(events);
}
