// SPDX-License-Identifier: Apache-2.0
#pragma once
// The screen and the top-level window.

#include "platform/geometry.h"
#include "platform/view_controller.h"

#include <functional>
#include <memory>
#include <string>

namespace platform {

class Screen {
public:
    static Screen& main();
    // A phone screen: 390 x 844 points unless HALVANE_SCREEN_SIZE=WIDTHxHEIGHT says otherwise.
    Rect bounds() const;
    // Zero on a desktop.
    EdgeInsets safeAreaInsets() const;
};

class Window {
public:
    explicit Window(Rect frame);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    Rect frame() const;

    // The controller's view becomes the window's content when the window is shown.
    void setRootViewController(std::shared_ptr<ViewController> controller);
    const std::shared_ptr<ViewController>& rootViewController() const;

    // Loads the root controller's view (its viewDidLoad runs before the first
    // frame) and presents the window.
    void makeKeyAndVisible();
    bool isVisible() const;

    // Runs once, after the next frame has been drawn on screen.
    void afterNextFramePresented(std::function<void()> callback);

    // Renders the window's current content to a PNG file. On failure returns
    // false and describes the cause in *error when given.
    bool writeSnapshotPng(const std::string& path, std::string* error = nullptr) const;

    struct Impl;
    Impl& impl() const { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
