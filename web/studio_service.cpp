// SPDX-License-Identifier: Apache-2.0
#include "web/studio_service.h"

#include "web/web_paths.h"

#include "platform/foundation.h"

#include <cstdlib>
#include <filesystem>

namespace {

bool isProgram(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

}  // namespace

platform::LoopbackServiceLauncher& studioServerLauncher() {
    static platform::LoopbackServiceLauncher launcher("studio server", loopbackPort);
    return launcher;
}

std::string studioServerProgram() {
    if (const char* named = std::getenv("HALVANE_POCKET_CELL_STUDIO")) return named;
    const std::filesystem::path self = platform::executablePath();
    if (self.empty()) return {};
    if (auto installed = self.parent_path() / HPC_STUDIO_FROM_APP; isProgram(installed))
        return installed.lexically_normal().string();
    // A build tree's helper never serves an installed app: it may be stale or gone.
    if (self.string().starts_with(HPC_BUILD_TREE "/") && isProgram(HPC_BUILD_TREE_STUDIO))
        return HPC_BUILD_TREE_STUDIO;
    return {};
}

void loadFromStudioServer(const std::weak_ptr<platform::WebView>& webView, const platform::URLRequest& request,
                          platform::LoopbackServiceLauncher::Check check) {
    // A starting server is waited for no longer than the load itself would be.
    studioServerLauncher().whenListening(studioServerProgram(), check, request.timeoutInterval, [webView, request] {
        if (auto web = webView.lock()) web->loadRequest(request);
    });
    // A server being started runs while the web engine starts here.
    if (auto web = webView.lock()) web->prepareEngine();
}
