// SPDX-License-Identifier: Apache-2.0
// Finds and opens the web engine module, once per process.

#include "platform/foundation.h"
#include "platform/web_engine.h"

#include <gmodule.h>

#include <cstdio>
#include <filesystem>
#include <string>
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

CreateEngine loadEngine() {
    static const CreateEngine factory = []() -> CreateEngine {
        const std::vector<fs::path> candidates = engineModuleCandidates();
        std::string tried;
        for (const fs::path& candidate : candidates) {
            std::error_code error;
            if (!fs::exists(candidate, error)) {
                tried += (tried.empty() ? "" : ", ") + candidate.string();
                continue;
            }
            GModule* module =
                g_module_open(candidate.c_str(), static_cast<GModuleFlags>(G_MODULE_BIND_LAZY | G_MODULE_BIND_LOCAL));
            if (!module) {
                reportUnavailable(g_module_error());
                return nullptr;
            }
            gpointer symbol = nullptr;
            if (!g_module_symbol(module, web_engine::createEngineSymbol, &symbol) || !symbol) {
                reportUnavailable(candidate.string() + " is not a web engine module");
                g_module_close(module);
                return nullptr;
            }
            // WebKit keeps threads and types registered: the module stays for the process's life.
            g_module_make_resident(module);
            return reinterpret_cast<CreateEngine>(symbol);
        }
        reportUnavailable("no web engine module (looked for " + tried + ")");
        return nullptr;
    }();
    return factory;
}

}  // namespace

Engine* createEngine(EngineEvents* events) {
    CreateEngine create = loadEngine();
    if (!create) return nullptr;
    Engine* engine = create(interfaceVersion, events);
    if (!engine) reportUnavailable("the web engine module is of another version");
    return engine;
}

}  // namespace platform::web_engine
