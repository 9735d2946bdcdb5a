// SPDX-License-Identifier: Apache-2.0
// The floor for start-up time and memory on this stack: a bare GTK 4 window of
// the phone screen's size holding one WebKit web view, and nothing else. It
// prints FLOOR_READY once the window is presented (where the app prints its
// console line), FIRST_FRAME when its first frame has been painted, and LOADED
// when the page given with --load has finished loading. With --tap-load it
// starts with no web view and, after its first frame, prints TAP, makes the
// web view at that moment and loads the page: the least a first tap on a web
// tab can cost. With a PNG path it writes the window there after the first
// frame, the way the app's snapshot does. It quits after its last line, or
// with --hold stays until killed.
// Usage: app_floor_window [--load URL | --tap-load URL] [--hold] [FILE.png]

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdio>
#include <cstring>

namespace {

const char* snapshotPath = nullptr;
const char* loadUrl = nullptr;
bool loadAtTap = false;
bool hold = false;
gulong paintHandler = 0;
int exitStatus = 0;

void line(const char* text) {
    std::puts(text);
    std::fflush(stdout);
}

void quit(GtkWidget* widget) {
    if (!hold) g_application_quit(G_APPLICATION(gtk_window_get_application(GTK_WINDOW(gtk_widget_get_root(widget)))));
}

void writeSnapshot(GtkWidget* window) {
    // The whole window: an empty web view alone draws no node at all.
    const int width = gtk_widget_get_width(window);
    const int height = gtk_widget_get_height(window);
    GdkPaintable* paintable = gtk_widget_paintable_new(window);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, width, height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
    GdkTexture* texture = gsk_renderer_render_texture(gtk_native_get_renderer(GTK_NATIVE(window)), node, &viewport);
    const bool saved = texture && gdk_texture_save_to_png(texture, snapshotPath);
    if (texture) g_object_unref(texture);
    if (node) gsk_render_node_unref(node);
    g_object_unref(paintable);
    if (!saved) {
        std::fprintf(stderr, "app_floor_window: cannot write %s\n", snapshotPath);
        exitStatus = 1;
    }
}

GtkWidget* newLoadingWebView() {
    GtkWidget* web = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, nullptr));
    g_signal_connect(web, "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer) {
                         if (event != WEBKIT_LOAD_FINISHED) return;
                         line("LOADED");
                         quit(GTK_WIDGET(view));
                     }),
                     nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(web), loadUrl);
    return web;
}

void firstFrame(GdkFrameClock* clock, GtkWidget* window) {
    g_signal_handler_disconnect(clock, paintHandler);
    line("FIRST_FRAME");
    if (snapshotPath) writeSnapshot(window);
    if (!loadUrl) quit(window);
    if (loadAtTap) {
        line("TAP");
        gtk_window_set_child(GTK_WINDOW(window), newLoadingWebView());
    }
}

void activate(GtkApplication* app, gpointer) {
    GtkWidget* window = gtk_application_window_new(app);
    gtk_window_set_default_size(GTK_WINDOW(window), 390, 844);
    if (!loadAtTap)
        gtk_window_set_child(GTK_WINDOW(window),
                             loadUrl ? newLoadingWebView() : GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, nullptr)));
    gtk_window_present(GTK_WINDOW(window));
    line("FLOOR_READY");
    // Presenting realizes the window, so its frame clock exists now.
    paintHandler = g_signal_connect(gtk_widget_get_frame_clock(window), "after-paint", G_CALLBACK(firstFrame), window);
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--hold") == 0) hold = true;
        else if (std::strcmp(argv[i], "--load") == 0 && i + 1 < argc) loadUrl = argv[++i];
        else if (std::strcmp(argv[i], "--tap-load") == 0 && i + 1 < argc) loadUrl = argv[++i], loadAtTap = true;
        else if (!snapshotPath && argv[i][0] != '-') snapshotPath = argv[i];
        else {
            std::fprintf(stderr, "usage: app_floor_window [--load URL | --tap-load URL] [--hold] [FILE.png]\n");
            return 2;
        }
    }
    GtkApplication* app = gtk_application_new("org.halvane.PocketCell.Floor", G_APPLICATION_NON_UNIQUE);
    g_signal_connect(app, "activate", G_CALLBACK(activate), nullptr);
    char* programOnly[] = {argv[0], nullptr};
    const int status = g_application_run(G_APPLICATION(app), 1, programOnly);
    g_object_unref(app);
    return status != 0 ? status : exitStatus;
}
