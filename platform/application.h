// SPDX-License-Identifier: Apache-2.0
#pragma once
// The application object, its delegate and the main loop.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class Application;

using LaunchOptions = std::map<std::string, std::string>;

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    // Called once on the main thread when launching has finished.
    virtual bool didFinishLaunching(Application& application, const LaunchOptions& options) = 0;
};

class Application {
public:
    // The running application; only valid inside applicationMain().
    static Application& shared();
    // Ends the main loop; applicationMain() then returns status.
    void terminate(int status);

    struct Impl;
    explicit Application(Impl& impl) : impl_(&impl) {}

private:
    Impl* impl_;
};

// The application's reverse-DNS id, used for the GTK application, the desktop file and the receipt.
const std::string& bundleIdentifier();
// The name people see, as the desktop file gives it; every window's title.
const std::string& bundleDisplayName();

// Records the arguments (see processArguments()), creates the delegate, runs the
// GTK main loop until the last window closes, and returns the exit status.
// GLib and GTK never see the arguments, so none is rejected or consumed.
// Several instances may run at once.
int applicationMain(int argc, char** argv, const std::function<std::unique_ptr<ApplicationDelegate>()>& makeDelegate);

}  // namespace platform
