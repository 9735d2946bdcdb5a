// SPDX-License-Identifier: Apache-2.0
#pragma once
// A web view over WebKitGTK.

#include "platform/url.h"
#include "platform/view.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class WebView;

struct WebViewConfiguration {
    bool allowsInlineMediaPlayback = false;
    // Origins ("http://127.0.0.1:18788") the view's frames may show pages of;
    // empty: any. A navigation elsewhere, by link, script, redirect or form, is
    // refused before its request leaves; a link the person followed opens in
    // the desktop's browser instead.
    std::vector<std::string> allowedOrigins;
};

// Identifies one main-frame load.
class Navigation {
public:
    explicit Navigation(unsigned long long id) : id_(id) {}
    unsigned long long id() const { return id_; }

private:
    unsigned long long id_;
};

class NavigationDelegate {
public:
    virtual ~NavigationDelegate() = default;
    // Once per finished main-frame load, on the main thread; never for a load
    // that failed, was stopped or timed out.
    virtual void webViewDidFinish(WebView& webView, const Navigation& navigation) = 0;
};

enum class LoadOutcome { Finished, Failed };

class WebView : public View {
public:
    static std::shared_ptr<WebView> create(Rect frame, const WebViewConfiguration& configuration);

    // Held weakly: a delegate that is gone is simply not called.
    void setNavigationDelegate(std::weak_ptr<NavigationDelegate> delegate);

    // Makes the web engine now, for a load that follows once something else is
    // ready (a server starting), so that the two starts overlap.
    void prepareEngine();

    // Starts a main-frame load and returns at once. A new load replaces one in
    // progress. From here until the page it brings has painted, the view shows
    // its background, never the page before.
    Navigation loadRequest(const URLRequest& request);
    // The request handed to the last loadRequest() call.
    const std::optional<URLRequest>& lastRequest() const;

    // Runs the script in the page's main world. Result and errors are
    // discarded; completion, when given, runs after the evaluation ended either way.
    void evaluateJavaScript(std::string_view script, std::function<void()> completion = {});
    // Runs the script in the page's main world and hands its result, as the
    // script's own String() of it, to completion; nullopt when the script threw
    // or could not run. Not called once the view is gone.
    void evaluateJavaScriptForText(std::string_view script,
                                   std::function<void(std::optional<std::string>)> completion);
    // Runs functionBody as the body of an async function in the page's main
    // world and hands what it resolves to, as its String(), to completion once
    // it has settled; nullopt when it threw, rejected or could not run.
    void evaluateAsyncJavaScriptForText(std::string_view functionBody,
                                        std::function<void(std::optional<std::string>)> completion);

    // Runs callback once, when the view next takes in a new frame of its page
    // from the web process; never when it has no page.
    void afterNextPageFrame(std::function<void()> callback);

    void setOpaque(bool opaque);
    bool isOpaque() const;

    // For the owner that supplies the requests, called from the main loop.
    // Failure: a main-frame load failed or timed out; not one replaced by a newer load.
    void setLoadFailureHandler(std::function<void()> handler);
    // After the web process ended under a shown page, the last request is handed
    // here to be loaded again the owner's way, instead of being loaded again by
    // the view itself (at most once within 30 s either way).
    void setRecoveryHandler(std::function<void(const URLRequest&)> handler);

    // Where a link the person followed out of the allowed origins goes; by
    // default the desktop's browser (gtk_show_uri).
    void setExternalLinkHandler(std::function<void(const std::string& url)> handler);

    // Observers for harnesses (snapshots, tests): called after the delegate, at
    // the end of every main-frame load and of every script evaluation.
    void setLoadObserver(std::function<void(LoadOutcome)> observer);
    void setScriptObserver(std::function<void()> observer);

protected:
    using View::View;
};

}  // namespace platform
