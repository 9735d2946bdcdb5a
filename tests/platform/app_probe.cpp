// SPDX-License-Identifier: Apache-2.0
// A tiny application for the entry-point test: prints what it was given, shows a
// window and ends after the first frame, by closing it or by terminate().

#include "platform/application.h"
#include "platform/foundation.h"
#include "platform/window.h"

#include <algorithm>

namespace {

class ProbeController : public platform::ViewController {
public:
    int loads = 0;

protected:
    void viewDidLoad() override { ++loads; }
};

class ProbeDelegate : public platform::ApplicationDelegate {
public:
    bool didFinishLaunching(platform::Application& application, const platform::LaunchOptions&) override {
        platform::printLine("bundle=" + platform::bundleIdentifier());
        for (const auto& argument : platform::processArguments()) platform::printLine("arg=" + argument);
        window_ = std::make_unique<platform::Window>(platform::Screen::main().bounds());
        controller_ = std::make_shared<ProbeController>();
        window_->setRootViewController(controller_);
        window_->makeKeyAndVisible();
        const auto& arguments = platform::processArguments();
        const bool terminate = std::find(arguments.begin(), arguments.end(), "--terminate") != arguments.end();
        window_->afterNextFramePresented([this, &application, terminate] {
            platform::printLine("loads=" + std::to_string(controller_->loads));
            if (terminate) application.terminate(3);
            else gtk_window_close_probe();
        });
        return true;
    }

private:
    // Closing through the window's own close request, as the user would.
    void gtk_window_close_probe();
    std::unique_ptr<platform::Window> window_;
    std::shared_ptr<ProbeController> controller_;
};

}  // namespace

#include <gtk/gtk.h>

void ProbeDelegate::gtk_window_close_probe() {
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
        auto* window = static_cast<GtkWindow*>(g_list_model_get_item(toplevels, i));
        gtk_window_close(window);
        g_object_unref(window);
    }
}

int main(int argc, char** argv) {
    return platform::applicationMain(argc, argv, [] { return std::make_unique<ProbeDelegate>(); });
}
