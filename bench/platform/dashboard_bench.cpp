// SPDX-License-Identifier: Apache-2.0
// Builds and lays out the app's own dashboard in a shown window: the header,
// tab row, scroll container and four cards as the controller's setupChrome()
// makes them, filled for the launch scenario by applyScenario(). The web pane,
// the motion services and the receipt of the real start-up are left out.
// Reported time: constructing the controller, loading its view (that build and render),
// installing it in the window and one full measure + allocate pass
// (platform::testing::layoutNow) at the phone screen's size. Tearing down is
// not counted. Its floor is platform_bare_gtk_bench; compare_dashboards.py runs
// the two interleaved.

#include "controller_test_access.h"
#include "platform/foundation.h"
#include "platform/window.h"
#include "tests/support/testing.h"

#include <benchmark/benchmark.h>

namespace {

using Access = HalvanePocketRootViewControllerTestAccess;

// The controller whose view loading builds only the native screen.
class NativeDashboard : public HalvanePocketRootViewController {
protected:
    void viewDidLoad() override {
        platform::ViewController::viewDidLoad();
        Access::setupChrome(*this);
        Access::applyScenario(*this, Access::activeScenario(*this));
    }
};

// Views in the tree, a button's title label included.
int countViews(const platform::View& view) {
    int count = 1;
    if (const auto* button = dynamic_cast<const platform::Button*>(&view); button && button->titleLabel()) ++count;
    for (const auto& subview : view.subviews()) count += countViews(*subview);
    return count;
}

class Placeholder : public platform::ViewController {};

// Each iteration gets a fresh, shown window (not timed), as the application does
// at start-up; GTK's constraint solver belongs to the window.
void BM_BuildAndLayOutDashboard(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<platform::Window>(platform::Screen::main().bounds());
        window->setRootViewController(std::make_shared<Placeholder>());
        window->makeKeyAndVisible();
        platform::testing::waitForFrame(*window);
        state.ResumeTiming();

        // Constructing the controller makes its stored labels and stacks.
        auto dashboard = std::make_shared<NativeDashboard>();
        window->setRootViewController(dashboard);  // loads the view: builds and renders the screen
        platform::testing::layoutNow(*window);

        state.PauseTiming();
        state.counters["views"] = countViews(dashboard->view());
        window.reset();
        dashboard.reset();
        platform::testing::runFor(std::chrono::milliseconds(1));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildAndLayOutDashboard)->Unit(benchmark::kMillisecond)->Iterations(60);

}  // namespace

int main(int argc, char** argv) {
    platform::testing::initialize();
    platform::setProcessArguments({"halvane-pocket-cell"});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
