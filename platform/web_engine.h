// SPDX-License-Identifier: Apache-2.0
#pragma once
// The seam between the platform's WebView and the WebKit engine module.
//
// WebKit is not linked into the program: mapping its libraries costs every
// start, even one that never shows a page. The engine lives in a shared-object
// module that WebView loads the first time a page or script needs it. This
// header is all the two sides share; never included above platform/.

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::web_engine {

// Raised whenever the classes below change shape, so a stale module is refused.
inline constexpr int interfaceVersion = 5;

// What the engine reports, on the main thread.
class EngineEvents {
public:
    virtual ~EngineEvents() = default;
    // A main-frame load has started.
    virtual void loadStarted() = 0;
    // The load in progress has its response: the page it brings replaces the
    // one shown, whose picture stays in the view until the new page's first frame.
    virtual void loadCommitted() = 0;
    // The load in progress failed; loadFinished() follows. internal: WebKit
    // failed it before the request left it (its network process had just ended).
    virtual void loadFailed(bool internal) = 0;
    // The main-frame load has ended, finished or failed.
    virtual void loadFinished() = 0;
    // The process that renders the page has ended; the view shows nothing now.
    // reason is WebKit's, in words ("crashed", "exceeded its memory limit", ...).
    virtual void webProcessTerminated(std::string_view reason) = 0;
    // A navigation of any frame, by link, script, redirect or form, to an
    // address outside the allowed origins was refused before its request left.
    // openOutside: it was a link the person followed, for the desktop's browser.
    virtual void navigationRefused(const std::string& url, bool openOutside) = 0;
};

class Engine {
public:
    virtual ~Engine() = default;
    // The engine's widget; the caller parents it and the engine keeps it alive.
    virtual GtkWidget* widget() = 0;
    virtual void loadRequest(const std::string& url) = 0;
    // A navigation that WebKit may complete without any load signal (a fragment move).
    virtual void loadUri(const std::string& url) = 0;
    virtual void stopLoading() = 0;
    // The address shown, or empty; and whether a load is running.
    virtual std::string uri() const = 0;
    virtual bool isLoading() const = 0;
    virtual void setBackgroundColor(const GdkRGBA& color) = 0;
    // Origins ("http://127.0.0.1:18788") that frames may navigate to; empty: any.
    virtual void setAllowedOrigins(const std::vector<std::string>& origins) = 0;
    // Runs the script in the page's main world; done gets its String() text, or
    // nullopt when it threw or could not run. Called once, unless the engine is gone.
    virtual void evaluate(std::string_view script, std::function<void(std::optional<std::string>)> done) = 0;
    // Runs functionBody as an async function's body; done gets the String()
    // text of what it resolves to, or nullopt. Called once, unless the engine is gone.
    virtual void evaluateAsync(std::string_view functionBody, std::function<void(std::optional<std::string>)> done) = 0;
};

// The module's one exported symbol: returns null when the version differs.
using CreateEngine = Engine* (*)(int version, EngineEvents* events);

// The program's side (web_engine_loader.cpp); the module is opened once per
// process. openEngineModule() opens it on a worker thread: true when the
// opening has ended, so createEngine() answers at once; otherwise ready is
// called from the main loop once it has.
bool openEngineModule(std::function<void()> ready);
// A new engine from the module, on the main thread; null, after one line on
// stderr, when the module cannot be used. Opens the module here if no opening
// has started, and waits for one still running.
Engine* createEngine(EngineEvents* events);
inline constexpr const char* createEngineSymbol = "halvane_web_engine_create";

}  // namespace platform::web_engine
