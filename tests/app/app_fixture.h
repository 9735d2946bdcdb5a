// SPDX-License-Identifier: Apache-2.0
#pragma once
// Starts the screen the way the delegate does, in a real window, with given
// launch arguments, a private temporary directory for the receipt and no
// studio server program to start.

#include "controller_test_access.h"
#include "platform/foundation.h"
#include "platform/window.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using Access = HalvanePocketRootViewControllerTestAccess;

class AppScreen : public ::testing::Test {
protected:
    // The environment is set before GTK starts: GLib's threads (dconf's on Wayland)
    // read it at any moment, and adding a variable may move glibc's environment
    // array under them. Later tests in the same process only replace values.
    void SetUp() override {
        // Taken once: every test points TMPDIR at its own directory.
        static const std::filesystem::path base = std::filesystem::temp_directory_path();
        std::string pattern = (base / "hpc-app-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        tmpDir = pattern;
        setenv("TMPDIR", tmpDir.c_str(), 1);
        // No studio server program: with nothing listening, a web tab's load goes out
        // at once and fails. Tests of the app's own server name the real one.
        setenv("HALVANE_POCKET_CELL_STUDIO", (tmpDir + "/no-studio-server").c_str(), 1);
        // Empty shows what unset does; a value the developer set is kept.
        setenv("G_MESSAGES_DEBUG", "", 0);
        platform::testing::initialize();
    }

    void TearDown() override {
        controller.reset();
        window.reset();
        std::filesystem::remove_all(tmpDir);
    }

    // Returns what start-up printed on standard output.
    std::string launch(std::vector<std::string> arguments = {}) {
        arguments.insert(arguments.begin(), "halvane-pocket-cell");
        std::vector<const char*> argv;
        for (const std::string& argument : arguments) argv.push_back(argument.c_str());
        platform::setProcessArguments(static_cast<int>(argv.size()), argv.data());

        controller.reset();
        window = std::make_shared<platform::Window>(platform::Screen::main().bounds());
        controller = std::make_shared<HalvanePocketRootViewController>();
        window->setRootViewController(controller);
        ::testing::internal::CaptureStdout();
        window->makeKeyAndVisible();
        return ::testing::internal::GetCapturedStdout();
    }

    std::string receiptText() const {
        std::ifstream in(std::filesystem::path(tmpDir) / "halvane_pocket_cell_selftest.json");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    HalvanePocketRootViewController& c() { return *controller; }

    std::string tmpDir;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<HalvanePocketRootViewController> controller;
};
