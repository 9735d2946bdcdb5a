// SPDX-License-Identifier: Apache-2.0
// How long the web pane takes to show the page with the current reading again
// when the studio server the app started is stopped (SIGSTOP): after a web
// tab's tap, and when the web process is killed as well. Each run starts the
// screen on the studio tab with a server of its own, stops that server, moves
// to another scenario, then taps or kills; the time runs until the page holds
// the new scenario's tuple. Prints the median, minimum and maximum per case.
// The studio port must be free: run in a network namespace of its own, on a display:
//   unshare -n bash -c 'ip link set lo up && exec scripts/private-bus xvfb-run -a
//     -s "-screen 0 1280x1024x24 -noreset" build/bench/app/app_helper_recovery_bench 5'
// (one line).

#include "controller_test_access.h"
#include "kernel/pocket_cell_kernel.h"
#include "native_tuple_json.h"
#include "platform/foundation.h"
#include "platform/window.h"
#include "studio_page_probe.h"
#include "tests/support/stopped_process.h"
#include "web/studio_service.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Access = HalvanePocketRootViewControllerTestAccess;
using namespace std::chrono_literals;

enum class Recovery { WebTabTapped, WebProcessKilled };

// One run; the milliseconds from the tap or kill to the page with the current reading, or -1.
long long timeOneRun(Recovery recovery) {
    const char* arguments[] = {"halvane-pocket-cell", "--tab", "studio", "--scenario", "seismic"};
    platform::setProcessArguments(5, arguments);
    auto window = std::make_shared<platform::Window>(platform::Screen::main().bounds());
    auto controller = std::make_shared<HalvanePocketRootViewController>();
    window->setRootViewController(controller);
    window->makeKeyAndVisible();
    platform::WebView& web = *Access::webView(*controller);
    long long elapsed = -1;
    if (platform::testing::runUntil([&] { return studioPageTuple(web).has_value(); }, 30s)) {
        const int helper = studioServerLauncher().helperProcessId();
        if (helper != 0 && platform::testing::stopProcess(helper)) {
            Access::applyScenario(*controller, "solar-flare");
            const std::string expected = nativeTupleJson(PocketCellKernel::evaluateScenario("solar-flare"));
            const auto start = std::chrono::steady_clock::now();
            const bool began = recovery == Recovery::WebTabTapped
                                   ? (Access::switchTab(*controller, "studio"), true)
                                   : killWebProcesses() > 0;
            if (began && platform::testing::runUntil([&] { return studioPageTuple(web) == expected; }, 60s))
                elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                start)
                              .count();
        }
    }
    studioServerLauncher().stop();
    controller.reset();
    window.reset();
    return elapsed;
}

void report(const char* name, std::vector<long long> times, int runs) {
    if (times.empty()) {
        std::printf("%s: no run came back within 60 s\n", name);
        return;
    }
    std::sort(times.begin(), times.end());
    std::printf("%s, %zu of %d runs: median %lld ms, min %lld ms, max %lld ms\n", name, times.size(), runs,
                times[times.size() / 2], times.front(), times.back());
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::string dir = (std::filesystem::temp_directory_path() / "hpc-helper-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) return 1;
    // The self-test receipt goes to a directory of the bench's own. Set before
    // GTK's threads start reading the environment.
    setenv("TMPDIR", dir.c_str(), 1);
    setenv("HALVANE_POCKET_CELL_STUDIO", HALVANE_STUDIO_BINARY, 1);
    platform::testing::initialize();
    if (studioServerLauncher().isListening()) {
        std::fprintf(stderr, "something listens on 127.0.0.1:18788; run in a network namespace of its own\n");
        return 1;
    }
    const struct {
        const char* name;
        Recovery recovery;
    } cases[] = {
        {"helper stopped, web tab tapped: page with the current reading", Recovery::WebTabTapped},
        {"helper stopped, web process killed: page back with the current reading", Recovery::WebProcessKilled},
    };
    int failed = 0;
    for (const auto& c : cases) {
        std::vector<long long> times;
        for (int run = 0; run < runs; ++run) {
            const long long ms = timeOneRun(c.recovery);
            if (ms >= 0) times.push_back(ms);
            else ++failed;
        }
        report(c.name, times, runs);
    }
    std::filesystem::remove_all(dir);
    return failed == 0 ? 0 : 1;
}
