// SPDX-License-Identifier: Apache-2.0
// Bare GTK 4: a window of the phone screen's size with nothing in it and no
// WebKit linked. It prints FIRST_FRAME when its first frame has been painted
// and quits, or with --hold stays until killed.

#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>

namespace {

bool hold = false;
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
    gtk_window_present(GTK_WINDOW(window));
    paintHandler = g_signal_connect(gtk_widget_get_frame_clock(window), "after-paint", G_CALLBACK(firstFrame), window);
}

}  // namespace

int main(int argc, char** argv) {
    hold = argc > 1 && std::strcmp(argv[1], "--hold") == 0;
    GtkApplication* app = gtk_application_new("org.halvane.PocketCell.Bare", G_APPLICATION_NON_UNIQUE);
    g_signal_connect(app, "activate", G_CALLBACK(activate), nullptr);
    char* programOnly[] = {argv[0], nullptr};
    const int status = g_application_run(G_APPLICATION(app), 1, programOnly);
    g_object_unref(app);
    return status;
}
