// SPDX-License-Identifier: Apache-2.0
// The floor for platform_bench: the app's dashboard built from GTK's widgets
// alone (bare_gtk_dashboard.h). The reported time is again building the tree,
// installing it in a shown window of the phone screen's size (390 x 844, the
// platform's default screen) and one measure + allocate pass of the window's
// content at that size, as platform::testing::layoutNow does it.

#include "bench/platform/bare_gtk_dashboard.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

constexpr int screenWidth = 390;
constexpr int screenHeight = 844;

void waitForFrame(GtkWidget* window) {
    bool painted = false;
    GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
    const gulong handler = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](bool* done) { *done = true; }),
                                                    &painted);
    gtk_widget_queue_draw(window);
    while (!painted) g_main_context_iteration(nullptr, TRUE);
    g_signal_handler_disconnect(clock, handler);
}

// GTK's own widgets ask for no second pass, which layoutNow gives views that do.
void layoutNow(GtkWidget* content) {
    int minimumWidth = 0, minimumHeight = 0;
    gtk_widget_measure(content, GTK_ORIENTATION_HORIZONTAL, -1, &minimumWidth, nullptr, nullptr, nullptr);
    const int width = std::max(screenWidth, minimumWidth);
    gtk_widget_measure(content, GTK_ORIENTATION_VERTICAL, width, &minimumHeight, nullptr, nullptr, nullptr);
    GtkAllocation allocation{0, 0, width, std::max(screenHeight, minimumHeight)};
    gtk_widget_size_allocate(content, &allocation, -1);
}

void BM_BuildAndLayOutBareGtkDashboard(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        GtkWidget* window = gtk_window_new();
        gtk_window_set_default_size(GTK_WINDOW(window), screenWidth, screenHeight);
        gtk_widget_set_visible(window, TRUE);
        while (!gtk_widget_get_mapped(window)) g_main_context_iteration(nullptr, TRUE);
        waitForFrame(window);
        int widgets = 0;
        state.ResumeTiming();

        GtkWidget* root = bare_gtk::dashboard("quiet", &widgets);
        gtk_window_set_child(GTK_WINDOW(window), root);
        layoutNow(root);

        state.PauseTiming();
        state.counters["widgets"] = widgets;
        gtk_window_destroy(GTK_WINDOW(window));
        for (int i = 0; i < 10 && g_main_context_iteration(nullptr, FALSE); ++i) {
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildAndLayOutBareGtkDashboard)->Unit(benchmark::kMillisecond)->Iterations(60);

}  // namespace

int main(int argc, char** argv) {
    gtk_init();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
