// The floor for start-up time on this stack: a bare GTK 4 window of the phone
// screen's size holding one WebKit web view, and nothing else. It prints one
// line once the window is presented (where the app prints its console line)
// and one when its first frame has been painted; then it writes a PNG of the
// window the way the app's snapshot does and quits. Usage: app_floor_window FILE.png

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdio>

namespace {

const char* snapshotPath = nullptr;
gulong paintHandler = 0;
int exitStatus = 0;

void writeSnapshotAndQuit(GdkFrameClock* clock, GtkWidget* window) {
    g_signal_handler_disconnect(clock, paintHandler);
    std::puts("FIRST_FRAME");
    std::fflush(stdout);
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
    g_application_quit(G_APPLICATION(gtk_window_get_application(GTK_WINDOW(window))));
}

void activate(GtkApplication* app, gpointer) {
    GtkWidget* window = gtk_application_window_new(app);
    gtk_window_set_default_size(GTK_WINDOW(window), 390, 844);
    gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, nullptr)));
    gtk_window_present(GTK_WINDOW(window));
    std::puts("FLOOR_READY");
    std::fflush(stdout);
    // Presenting realizes the window, so its frame clock exists now.
    paintHandler = g_signal_connect(gtk_widget_get_frame_clock(window), "after-paint",
                                    G_CALLBACK(writeSnapshotAndQuit), window);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: app_floor_window FILE.png\n");
        return 2;
    }
    snapshotPath = argv[1];
    GtkApplication* app = gtk_application_new("org.halvane.PocketCell.Floor", G_APPLICATION_NON_UNIQUE);
    g_signal_connect(app, "activate", G_CALLBACK(activate), nullptr);
    char* programOnly[] = {argv[0], nullptr};
    const int status = g_application_run(G_APPLICATION(app), 1, programOnly);
    g_object_unref(app);
    return status != 0 ? status : exitStatus;
}
