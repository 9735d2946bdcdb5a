// SPDX-License-Identifier: Apache-2.0
#include "web/studio_service.h"

#include "web/web_paths.h"

#include "platform/foundation.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace {

// Long enough for a cold start on a busy phone, short enough that a broken helper is given up quickly.
constexpr std::chrono::milliseconds startPatience{2000};

bool isProgram(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

}  // namespace

platform::LoopbackServiceLauncher& studioServerLauncher() {
    static platform::LoopbackServiceLauncher launcher("studio server", loopbackPort, startPatience);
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
