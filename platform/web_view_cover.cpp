// SPDX-License-Identifier: Apache-2.0
// The web view's cover: from a request until the page it brings has painted,
// the view shows its background, never the page before, and then uncovers.

#include "platform/web_view_impl.h"

#include <string>

namespace platform {

namespace {

// Resolves once the page has painted its state as of the call. A page just
// committed paints nothing before WebKit lets its layers out, at the latest
// when it has loaded; the second animation frame from then runs after the
// first has been painted.
constexpr std::string_view paintedScript =
    "if (document.readyState !== 'complete') await new Promise((done) => addEventListener('load', done, {once: true}));\n"
    "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));";

}  // namespace

// From a new request until the page it brings has drawn its first frame,
// the view shows its background, never the page shown before: that page's
// picture stays in WebKit's widget until the new one arrives. The superview
// draws the cover over WebKit's widget, which stays drawn underneath, as
// WebKit sends the next frame only once the last was drawn.
void WebImpl::conceal() {
    if (!engine) return;
    ++revealGeneration;
    revealAfterScripts = false;
    setCovering(true);
}

void WebImpl::setCovering(bool on) {
    cover = on ? std::optional(toRgba(backgroundColor())) : std::nullopt;
    if (GtkWidget* parent = gtk_widget_get_parent(gtkWidget())) gtk_widget_queue_draw(parent);
}

// Uncovers the view once the page has painted what it holds now, unless a
// newer request came first. The first frame the view takes in after this
// moment would not do on its own: WebKit also sends one of the old page
// when the view is shown again, and holds a new page's layers back for a
// while after the commit. Once the page has painted, the view takes that
// picture in at the next frame it receives, or, when it came in already,
// it is there by the time a second such round has come back.
void WebImpl::revealWhenPainted() {
    if (!engine || !cover) return;
    // The view may be gone by the answer: it is held weakly, as every script completion here does.
    auto current = [owner = owner->weak_from_this(), generation = revealGeneration]() -> WebImpl* {
        std::shared_ptr<View> view = owner.lock();
        auto* impl = view ? static_cast<WebImpl*>(&view->impl()) : nullptr;
        return impl && impl->revealGeneration == generation ? impl : nullptr;
    };
    auto uncover = [current] {
        if (WebImpl* impl = current()) impl->setCovering(false);
    };
    engine->evaluateAsync(paintedScript, [current, uncover](std::optional<std::string>) {
        WebImpl* impl = current();
        if (!impl || !impl->engine) return;
        impl->watchFrames();
        impl->frameCallbacks.push_back(uncover);
        impl->engine->evaluateAsync(paintedScript, [uncover](std::optional<std::string>) { uncover(); });
    });
}

// A fragment move keeps the page: it is uncovered once the scripts run at
// its finish (the bridge's reading) have drawn.
void WebImpl::scriptEnded() {
    if (--scriptsRunning == 0 && revealAfterScripts) {
        revealAfterScripts = false;
        revealWhenPainted();
    }
}

// WebKit redraws its widget when a new frame of the page has come in; the
// widget's paintable says so.
void WebImpl::watchFrames() {
    if (framePaintable || !engine) return;
    framePaintable = gtk_widget_paintable_new(engine->widget());
    g_signal_connect_swapped(framePaintable, "invalidate-contents", G_CALLBACK(+[](WebImpl* self) {
                                 auto callbacks = std::move(self->frameCallbacks);
                                 self->frameCallbacks.clear();
                                 for (auto& callback : callbacks) callback();
                             }),
                             this);
}

void WebImpl::applyBackground() {
    if (!engine) return;
    engine->setBackgroundColor(toRgba(backgroundColor()));
    if (cover) setCovering(true);
}

void WebView::afterNextPageFrame(std::function<void()> callback) {
    auto& impl = webImpl(*this);
    if (!impl.engine) return;
    impl.watchFrames();
    impl.frameCallbacks.push_back(std::move(callback));
}

void WebView::setOpaque(bool opaque) {
    auto& impl = webImpl(*this);
    impl.opaque = opaque;
    impl.applyBackground();
}

bool WebView::isOpaque() const { return webImpl(*this).opaque; }

}  // namespace platform
