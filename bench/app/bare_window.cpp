// SPDX-License-Identifier: Apache-2.0
// Bare GTK 4: a window of the phone screen's size with nothing in it and no
// WebKit linked. It prints FIRST_FRAME when its first frame has been painted
// and quits, or with --hold stays until killed. With --dashboard the window
// holds the dashboard built from GTK's widgets alone (bare_gtk_dashboard.h) in
// the dark theme, as the app's screen is: the floor for the app's first frame
// on GTK's own widgets.
// Usage: app_bare_window [--hold] [--dashboard]

#include "bench/platform/bare_gtk_dashboard.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>

namespace {

bool hold = false;
bool dashboard = false;
gulong paintHandler = 0;

void firstFrame(GdkFrameClock* clock, GtkWidget* window) {
    g_signal_handler_disconnect(clock, paintHandler);
    std::puts("FIRST_FRAME");
    std::fflush(stdout);
    if (!hold) g_application_quit(G_APPLICATION(gtk_window_get_application(GTK_WINDOW(window))));
}

void activate(GtkApplication* app, gpointer) {
    GtkWidget* window = gtk_application_window_new(app);
    gtk_window_set_default_size(GTK_WINDOW(window), 390, 844);
    if (dashboard) {
        g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
        gtk_window_set_child(GTK_WINDOW(window), bare_gtk::dashboard());
    }
    gtk_window_present(GTK_WINDOW(window));
    paintHandler = g_signal_connect(gtk_widget_get_frame_clock(window), "after-paint", G_CALLBACK(firstFrame), window);
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        hold = hold || std::strcmp(argv[i], "--hold") == 0;
        dashboard = dashboard || std::strcmp(argv[i], "--dashboard") == 0;
    }
    GtkApplication* app = gtk_application_new("org.halvane.PocketCell.Bare", G_APPLICATION_NON_UNIQUE);
    g_signal_connect(app, "activate", G_CALLBACK(activate), nullptr);
    char* programOnly[] = {argv[0], nullptr};
    const int status = g_application_run(G_APPLICATION(app), 1, programOnly);
    g_object_unref(app);
    return status;
}
