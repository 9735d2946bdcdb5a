// SPDX-License-Identifier: Apache-2.0
#pragma once
// AppDelegate: when launching has finished, shows the root controller in a
// window of the screen's size and keeps that window for the process's life.

#include "app/snapshot_driver.h"
#include "platform/application.h"
#include "platform/window.h"

#include <memory>

class AppDelegate : public platform::ApplicationDelegate {
public:
    // Launch options are not looked at; the result is always true.
    bool didFinishLaunching(platform::Application& application, const platform::LaunchOptions& options) override;

    // Absent until launching has finished.
    std::shared_ptr<platform::Window> window;

private:
    // Only with "--snapshot FILE": writes the settled first screen and quits.
    std::shared_ptr<SnapshotDriver> snapshotDriver;
};
