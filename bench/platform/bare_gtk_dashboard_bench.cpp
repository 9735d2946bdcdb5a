// SPDX-License-Identifier: Apache-2.0
// The floor for platform_bench: the same dashboard built from GTK's widgets
// alone (bare_gtk_dashboard.h). The reported time is again building the tree,
// installing it in a shown window and one measure + allocate pass at phone size.

#include "bench/platform/bare_gtk_dashboard.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

void waitForFrame(GtkWidget* window) {
    bool painted = false;
    GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
    const gulong handler = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](bool* done) { *done = true; }),
                                                    &painted);
    gtk_widget_queue_draw(window);
    while (!painted) g_main_context_iteration(nullptr, TRUE);
    g_signal_handler_disconnect(clock, handler);
}

void BM_BuildAndLayOutBareGtkDashboard(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        GtkWidget* window = gtk_window_new();
        gtk_window_set_default_size(GTK_WINDOW(window), 390, 844);
        gtk_widget_set_visible(window, TRUE);
        while (!gtk_widget_get_mapped(window)) g_main_context_iteration(nullptr, TRUE);
        waitForFrame(window);
        bare_gtk::widgetCount = 0;
        state.ResumeTiming();

        GtkWidget* root = bare_gtk::dashboard();
        gtk_window_set_child(GTK_WINDOW(window), root);
        int minimumWidth = 0, minimumHeight = 0;
        gtk_widget_measure(root, GTK_ORIENTATION_HORIZONTAL, -1, &minimumWidth, nullptr, nullptr, nullptr);
        const int width = std::max(390, minimumWidth);
        gtk_widget_measure(root, GTK_ORIENTATION_VERTICAL, width, &minimumHeight, nullptr, nullptr, nullptr);
        GtkAllocation allocation{0, 0, width, std::max(844, minimumHeight)};
        gtk_widget_size_allocate(root, &allocation, -1);

        state.PauseTiming();
        state.counters["widgets"] = bare_gtk::widgetCount;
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
