// SPDX-License-Identifier: Apache-2.0
#include "app/app_delegate.h"
#include "app/launch_arguments.h"

#include <iostream>

int main(int argc, char** argv) {
    // Answered before the platform starts: no window, no receipt, no console line.
    const LaunchArguments arguments = scanLaunchArguments(std::vector<std::string>(argv, argv + argc), {});
    if (arguments.help) {
        std::cout << launchUsage;
        return 0;
    }
    if (arguments.version) {
        std::cout << "halvane-pocket-cell " HPC_VERSION "\n";
        return 0;
    }
    return platform::applicationMain(argc, argv, [] { return std::make_unique<AppDelegate>(); });
}
