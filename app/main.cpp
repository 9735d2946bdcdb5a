// SPDX-License-Identifier: Apache-2.0
#include "app/app_delegate.h"
#include "app/launch_arguments.h"

#include <iostream>

int main(int argc, char** argv) {
    // Usage and version go to standard error and the app then starts as from
    // any other launch: no argument can skip the window, the receipt or the
    // console line on standard output.
    const LaunchArguments arguments = scanLaunchArguments(std::vector<std::string>(argv, argv + argc), {});
    if (arguments.help) std::cerr << launchUsage();
    if (arguments.version) std::cerr << "halvane-pocket-cell " HPC_VERSION "\n";
    std::cerr.flush();
    return platform::applicationMain(argc, argv, [] { return std::make_unique<AppDelegate>(); });
}
