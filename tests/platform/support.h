// SPDX-License-Identifier: Apache-2.0
#pragma once
// Shared set-up of the platform tests: GTK starts in a test environment (so
// listing tests needs no display), and every GTK or GLib warning fails the test
// that caused it.

#include "platform/view.h"
#include "platform/view_controller.h"
#include "platform/window.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::test {

// Warnings logged since the process started; fixtures compare before and after.
const std::vector<std::string>& loggedWarnings();
// Messages logged in the app's diagnostics domain since the process started,
// whether or not G_MESSAGES_DEBUG lets them through to standard error.
const std::vector<std::string>& loggedDiagnostics();

// A window holding one root view that a test fills.
class WindowFixture : public ::testing::Test {
protected:
    class Controller : public ViewController {};

    void SetUp() override;
    void TearDown() override;

    // Shows the window and waits until it has been laid out and drawn.
    void show(double width = 390, double height = 844);
    View& root() { return controller_->view(); }
    Window& window() { return *window_; }
    // The warnings logged so far in this test, which then no longer fail it.
    std::vector<std::string> takeWarnings();

private:
    std::shared_ptr<Controller> controller_;
    std::unique_ptr<Window> window_;
    size_t warningsBefore_ = 0;
};

}  // namespace platform::test
