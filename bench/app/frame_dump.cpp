// SPDX-License-Identifier: Apache-2.0
// Prints the window frame and text of every shown label and button on every
// tab with every scenario, one line each, so two builds of the platform layer
// can be compared (bench/app/compare_frames.py).
//
//   app_frame_dump [--text-scale S] [--width W] [--snapshots DIR]
// --text-scale sets the desktop's text scaling first (1.5: "Large Text");
// --width makes the window narrower or wider than the phone's 390;
// --snapshots also writes each native tab's picture there as TAB-SCENARIO.png;
// --check-whole 1 also prints every label or button text not shown whole
// ("cut\tWHERE\tTEXT") and their count.
// The last line gives the smallest size the window accepts.
// Run on a display (xvfb-run -a -s "-screen 0 1280x1024x24 -noreset"), GSK_RENDERER=cairo.

#include "controller_test_access.h"
#include "dashboard/dashboard_tables.h"
#include "kernel/pocket_cell_kernel.h"
#include "platform/button.h"
#include "platform/foundation.h"
#include "platform/window.h"
#include "tests/support/testing.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using Access = HalvanePocketRootViewControllerTestAccess;

void dump(const platform::View& view, const std::string& where) {
    if (view.isHidden()) return;
    const char* kind = nullptr;
    std::string text;
    if (auto* button = dynamic_cast<const platform::Button*>(&view)) {
        kind = "button";
        text = button->title(platform::ControlState::Normal);
    } else if (auto* label = dynamic_cast<const platform::Label*>(&view)) {
        kind = "label";
        text = label->text();
    }
    if (kind) {
        const platform::Rect f = view.frameInWindow();
        std::printf("%s\t%s\t%.1f\t%.1f\t%.1f\t%.1f\t%s\n", where.c_str(), kind, f.origin.x, f.origin.y, f.size.width,
                    f.size.height, text.c_str());
    }
    for (const auto& child : view.subviews()) dump(*child, where);
}

}  // namespace

int main(int argc, char** argv) {
    // No studio server: a web tab's load fails at once, and the native views are what is dumped.
    // Set before GTK's threads start reading the environment.
    setenv("HALVANE_POCKET_CELL_STUDIO", "/nonexistent/studio-server", 1);
    platform::testing::initialize();
    std::string snapshots;
    bool checkWhole = false;
    int looked = 0;
    int cut = 0;
    double width = 390;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--text-scale") platform::testing::setTextScale(std::atof(argv[i + 1]));
        else if (option == "--snapshots") snapshots = argv[i + 1];
        else if (option == "--width") width = std::atof(argv[i + 1]);
        else if (option == "--check-whole") checkWhole = std::atoi(argv[i + 1]) != 0;
    }
    platform::setProcessArguments({"halvane-pocket-cell"});
    auto window = std::make_shared<platform::Window>(platform::Rect{{0, 0}, {width, 844}});
    auto controller = std::make_shared<HalvanePocketRootViewController>();
    window->setRootViewController(controller);
    window->makeKeyAndVisible();
    platform::testing::waitForFrame(*window);
    for (const Dashboard::TabRow& tabRow : Dashboard::tabTable) {
        const std::string tab(tabRow.key);
        for (std::string_view key : PocketCellKernel::allScenarioKeys) {
            const std::string scenario(key);
            Access::switchTab(*controller, tab);
            Access::applyScenario(*controller, scenario);
            platform::testing::waitForFrame(*window);
            dump(controller->view(), tab + "/" + scenario);
            if (checkWhole) {
                const auto texts = platform::testing::textsNotShownWhole(controller->view());
                for (const std::string& text : texts)
                    std::printf("cut\t%s/%s\t%s\n", tab.c_str(), scenario.c_str(), text.c_str());
                cut += static_cast<int>(texts.size());
                looked += platform::testing::textsLookedAt();
            }
            if (!snapshots.empty() && Dashboard::showsNativeCards(tabRow.pane))
                window->writeSnapshotPng(snapshots + "/" + tab + "-" + scenario + ".png");
        }
    }
    const platform::Size minimum = platform::testing::minimumWindowSize(*window);
    if (checkWhole) std::printf("%d texts looked at, %d not shown whole\n", looked, cut);
    std::printf("minimum window size %gx%g\n", minimum.width, minimum.height);
    return 0;
}
