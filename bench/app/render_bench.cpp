// SPDX-License-Identifier: Apache-2.0
// Scenario switching in a real window: the cost of applyScenario itself, and
// the time from the switch until the next frame has been painted.
// Run on a display (xvfb-run -a -s "-screen 0 1280x1024x24 -noreset"), GSK_RENDERER=cairo.

#include "controller_test_access.h"
#include "kernel/pocket_cell_kernel.h"
#include "platform/foundation.h"
#include "platform/window.h"
#include "tests/support/testing.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace {

using Access = HalvanePocketRootViewControllerTestAccess;

// Every scenario in turn, so each switch changes the screen.
std::string nextScenario(std::size_t& i) {
    const auto& keys = PocketCellKernel::allScenarioKeys;
    return std::string(keys[i++ % keys.size()]);
}

struct Screen {
    Screen() {
        platform::setProcessArguments({"halvane-pocket-cell"});
        window->setRootViewController(controller);
        window->makeKeyAndVisible();
        platform::testing::waitForFrame(*window);
    }
    std::shared_ptr<platform::Window> window =
        std::make_shared<platform::Window>(platform::Screen::main().bounds());
    std::shared_ptr<HalvanePocketRootViewController> controller = std::make_shared<HalvanePocketRootViewController>();
};

Screen& screen() {
    static Screen shared;
    return shared;
}

void BM_ApplyScenario(benchmark::State& state) {
    Screen& s = screen();
    std::size_t i = 0;
    for (auto _ : state) Access::applyScenario(*s.controller, nextScenario(i));
    // Let the removed rows be freed and laid out before the next benchmark.
    platform::testing::waitForFrame(*s.window);
}
BENCHMARK(BM_ApplyScenario)->Unit(benchmark::kMicrosecond)->Iterations(500);

void BM_FrameAfterScenarioSwitch(benchmark::State& state) {
    Screen& s = screen();
    std::size_t i = 0;
    for (auto _ : state) {
        // A tap comes to an idle window: let the frame clock go quiet first, or
        // back-to-back switches would just measure its 60 Hz pacing.
        state.PauseTiming();
        platform::testing::runFor(std::chrono::milliseconds(40));
        state.ResumeTiming();
        bool painted = false;
        std::chrono::steady_clock::time_point paintedAt;
        const auto start = std::chrono::steady_clock::now();
        Access::applyScenario(*s.controller, nextScenario(i));
        s.window->afterNextFramePresented([&] {
            paintedAt = std::chrono::steady_clock::now();
            painted = true;
        });
        if (!platform::testing::runUntil([&] { return painted; }, std::chrono::seconds(2))) {
            state.SkipWithError("no frame within 2 s");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(paintedAt - start).count());
    }
}
BENCHMARK(BM_FrameAfterScenarioSwitch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace

int main(int argc, char** argv) {
    platform::testing::initialize();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
