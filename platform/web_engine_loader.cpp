// SPDX-License-Identifier: Apache-2.0
// Finds and opens the web engine module, once per process: on a worker thread
// while the window is shown, as mapping WebKit's libraries takes longer than a
// frame; in place before, where no frame waits and the worker would be slower.

#include "platform/foundation.h"
#include "platform/web_engine.h"

#include <gmodule.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::web_engine {

namespace {

namespace fs = std::filesystem;

// Where the module may be, in order: the override, beside the executable, the
// installed location (relative to the executable, then absolute), and the
// build tree when the executable itself runs from it.
std::vector<fs::path> engineModuleCandidates() {
    if (const char* override = g_getenv("HALVANE_POCKET_CELL_WEB_ENGINE"); override && *override)
        return {fs::path(override)};
    std::vector<fs::path> candidates;
    const fs::path executable = executablePath();
    if (!executable.empty()) {
        const fs::path folder = executable.parent_path();
        candidates.push_back(folder / HPC_WEB_ENGINE_FILE);
        candidates.push_back(folder / HPC_WEB_ENGINE_INSTALL_RELATIVE / HPC_WEB_ENGINE_FILE);
    }
    candidates.push_back(fs::path(HPC_WEB_ENGINE_INSTALL_DIR) / HPC_WEB_ENGINE_FILE);
    const std::string buildTree = HPC_BUILD_TREE;
    if (executable.string().starts_with(buildTree + "/")) candidates.push_back(HPC_WEB_ENGINE_BUILD_PATH);
    return candidates;
}

void reportUnavailable(const std::string& why) {
    std::string line = "halvane-pocket-cell: web view unavailable: " + why;
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

// What opening the module came to: its factory, or why there is none.
struct Opened {
    CreateEngine create = nullptr;
    std::string problem;
};

// Maps the module and its WebKit libraries: the slow part, safe off the main
// thread, as it makes no WebKit or GTK call.
Opened openModule(const fs::path& candidate) {
    GModule* module =
        g_module_open(candidate.c_str(), static_cast<GModuleFlags>(G_MODULE_BIND_LAZY | G_MODULE_BIND_LOCAL));
    if (!module) return {nullptr, g_module_error()};
    gpointer symbol = nullptr;
    if (!g_module_symbol(module, web_engine::createEngineSymbol, &symbol) || !symbol) {
        g_module_close(module);
        return {nullptr, candidate.string() + " is not a web engine module"};
    }
    // WebKit keeps threads and types registered: the module stays for the process's life.
    g_module_make_resident(module);
    return {reinterpret_cast<CreateEngine>(symbol), {}};
}

// The process's one opening of the module; main thread only, but for the worker.
struct Opening {
    std::optional<Opened> result;
    std::vector<std::function<void()>> waiting;
    // Declared last, so destroyed first: a process ending while the worker
    // still maps the libraries waits for it here, never leaving it running
    // into the libraries' own teardown. The worker waits for nothing on the
    // main thread, so this cannot hang.
    std::future<Opened> worker;

    // The opening has ended: says once why there is no engine, if there is none.
    void conclude(Opened opened) {
        result = std::move(opened);
        if (!result->create) reportUnavailable(result->problem);
    }
    // The worker's answer, once: waits for its last instructions after it has posted.
    void settle() {
        if (!result) conclude(worker.get());
    }
};

Opening& opening() {
    static Opening state;
    return state;
}

// The worker's answer has been posted: the waiting views go on, in the order they asked.
gboolean workerDone(gpointer) {
    Opening& state = opening();
    state.settle();
    for (auto& ready : std::exchange(state.waiting, {})) ready();
    return G_SOURCE_REMOVE;
}

// Starts opening the module: on this thread when no frame waits for it (here),
// else on a worker. True when the opening has ended.
bool startOpening(bool here) {
    Opening& state = opening();
    if (state.result) return true;
    if (state.worker.valid()) return false;
    // Where it is costs a few file checks: a missing module is known here,
    // and loads fail at once, as they always have.
    std::optional<fs::path> found;
    std::string tried;
    for (const fs::path& candidate : engineModuleCandidates()) {
        std::error_code error;
        if (fs::exists(candidate, error)) {
            found = candidate;
            break;
        }
        tried += (tried.empty() ? "" : ", ") + candidate.string();
    }
    if (!found || here) {
        state.conclude(found ? openModule(*found) : Opened{nullptr, "no web engine module (looked for " + tried + ")"});
        return true;
    }
    // A std::thread, not a GThread: GLib's log writer may be set up only
    // before the first GThread. The answer goes to the main loop as an idle
    // source, never through g_main_context_invoke(), which would run it on
    // the worker itself whenever the main loop is not running just then.
    state.worker = std::async(std::launch::async, [module = *found] {
        Opened opened = openModule(module);
        g_idle_add_full(G_PRIORITY_DEFAULT, workerDone, nullptr, nullptr);
        return opened;
    });
    return false;
}

}  // namespace

bool openEngineModule(std::function<void()> ready) {
    if (startOpening(false)) return true;
    opening().waiting.push_back(std::move(ready));
    return false;
}

Engine* createEngine(EngineEvents* events) {
    Opening& state = opening();
    startOpening(true);
    // Still opening: waits for the worker; its posted answer still hands the waiting views their turn.
    state.settle();
    if (!state.result->create) return nullptr;
    Engine* engine = state.result->create(interfaceVersion, events);
    if (!engine) reportUnavailable("the web engine module is of another version");
    return engine;
}

}  // namespace platform::web_engine
