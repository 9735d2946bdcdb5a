// SPDX-License-Identifier: Apache-2.0
#include "app/halvane_pocket_root_view_controller.h"

#include "app/launch_arguments.h"
#include "platform/foundation.h"

#include <chrono>

// Every property starts from its declared initial value, in declaration order.
HalvanePocketRootViewController::HalvanePocketRootViewController() = default;

HalvanePocketRootViewController::~HalvanePocketRootViewController() = default;

void HalvanePocketRootViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    view().setBackgroundColor(platform::Color::rgb(4, 9, 20, 1));

    // Read before anything is built, so every later step sees the final values.
    const LaunchArguments launch = scanLaunchArguments(
        platform::processArguments(), {.tab = activeTab, .scenario = activeScenario, .tour = activeStudyTour, .snapshotPath = std::nullopt});
    activeTab = launch.tab;
    activeScenario = launch.scenario;
    activeStudyTour = launch.tour;

    setupChrome();
    // After setupChrome(): the web pane is tied to the scroll container and must lie above it.
    setupWebView();

    locationManager.setDelegate(std::weak_ptr<platform::LocationManagerDelegate>(weakSelf()));
    // Samples are only kept by the services; nothing reads them.
    if (motionManager.isAccelerometerAvailable()) {
        motionManager.setAccelerometerUpdateInterval(std::chrono::seconds(1));
        motionManager.startAccelerometerUpdates();
    }
    if (platform::Altimeter::isRelativeAltitudeAvailable()) {
        altimeter.startRelativeAltitudeUpdates(platform::OperationQueue::main(),
                                               [](const platform::AltitudeData*, const platform::MotionError*) {});
    }

    applyScenario(activeScenario);
    switchTab(activeTab);
    writeSelfTestReceipt();
}
