// SPDX-License-Identifier: Apache-2.0
#include "app/app_delegate.h"

#include "app/halvane_pocket_root_view_controller.h"
#include "app/launch_arguments.h"
#include "platform/foundation.h"

bool AppDelegate::didFinishLaunching(platform::Application&, const platform::LaunchOptions&) {
    auto newWindow = std::make_shared<platform::Window>(platform::Screen::main().bounds());
    newWindow->setRootViewController(std::make_shared<HalvanePocketRootViewController>());
    newWindow->makeKeyAndVisible();
    window = newWindow;

    // The same scan as the controller's, so "--tab --snapshot" still names a tab.
    if (auto path = scanLaunchArguments(platform::processArguments(), {}).snapshotPath)
        snapshotDriver = SnapshotDriver::start(*window, *path);
    return true;
}
