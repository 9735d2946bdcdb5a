// SPDX-License-Identifier: Apache-2.0
// The floor for start-up time and memory on this stack: a bare GTK 4 window of
// the phone screen's size holding one WebKit web view, and nothing else. It
// prints FLOOR_READY once the window is presented (where the app prints its
// console line), FIRST_FRAME when its first frame has been painted, LOADED when
// the page given with --load has finished loading, and SCRIPTED when the app's
// bridge call made then (the same reading, the page's same work) has been
// answered, as the app's probe times its own. With --tap-load it starts with no
// web view and, after its first frame, prints TAP, makes the web view at that
// moment and loads the page: the least a first tap on a web tab can cost; after
// LOADED it prints PAINTED once the window has shown a frame of the page drawn
// after the load, as the app's probe does after its bridge call. Built as
// app_lazy_floor_window it is not linked with WebKit and opens the library at
// the tap, as the app opens its web engine module: the least a first tap costs
// when the native start does not carry WebKit. With a PNG path it writes the
// window there after the first frame, the way the app's snapshot does. It quits
// after its last line, or with --hold stays until killed. With --dashboard the
// window first holds the app's native dashboard built from GTK's widgets alone
// (bare_gtk_dashboard.h), dark, and the web view takes the cards' place below
// the header, as in the app's web tabs: the floor of the same work the app does
// there.
// Usage: app_floor_window [--load URL | --tap-load URL] [--dashboard] [--hold] [FILE.png]

#include "bench/platform/bare_gtk_dashboard.h"
#include "kernel/pocket_cell_kernel.h"
#include "web/native_tuple_script.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// WebKit's calls the floor makes, linked or looked up at the tap.
struct WebKitCalls {
    GType (*webViewType)();
    void (*loadUri)(WebKitWebView*, const char*);
    void (*evaluate)(WebKitWebView*, const char*, gssize, const char*, const char*, GCancellable*,
                     GAsyncReadyCallback, gpointer);
};

#ifdef HPC_FLOOR_LAZY
const WebKitCalls& webkit() {
    static const WebKitCalls calls = [] {
        GModule* library = g_module_open(HPC_WEBKIT_LIBRARY, static_cast<GModuleFlags>(G_MODULE_BIND_LAZY));
        WebKitCalls found{};
        if (!library || !g_module_symbol(library, "webkit_web_view_get_type", reinterpret_cast<gpointer*>(&found.webViewType)) ||
            !g_module_symbol(library, "webkit_web_view_load_uri", reinterpret_cast<gpointer*>(&found.loadUri)) ||
            !g_module_symbol(library, "webkit_web_view_evaluate_javascript", reinterpret_cast<gpointer*>(&found.evaluate))) {
            std::fprintf(stderr, "app_lazy_floor_window: cannot open %s: %s\n", HPC_WEBKIT_LIBRARY, g_module_error());
            std::exit(1);
        }
        g_module_make_resident(library);
        return found;
    }();
    return calls;
}
#else
const WebKitCalls& webkit() {
    static const WebKitCalls calls{webkit_web_view_get_type, webkit_web_view_load_uri, webkit_web_view_evaluate_javascript};
    return calls;
}
#endif

const char* snapshotPath = nullptr;
const char* loadUrl = nullptr;
bool loadAtTap = false;
bool hold = false;
bool dashboard = false;
GtkWidget* dashboardRoot = nullptr;
// The bridge call --load makes, written at start, outside the timed interval after the load.
std::string bridgeScript;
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

// The page's drawing after the load, then the window's frame that shows it.
// That drawing may have come in already: a change no one sees makes the page
// draw once more.
void reportPainted(GtkWidget* web) {
    GdkPaintable* frames = gtk_widget_paintable_new(web);
    g_signal_connect(frames, "invalidate-contents", G_CALLBACK(+[](GdkPaintable* frames, GtkWidget* web) {
                         g_signal_handlers_disconnect_by_data(frames, web);
                         g_object_unref(frames);
                         GtkWidget* window = GTK_WIDGET(gtk_widget_get_root(web));
                         gulong* handler = new gulong;
                         *handler = g_signal_connect(gtk_widget_get_frame_clock(window), "after-paint",
                                                     G_CALLBACK(+[](GdkFrameClock* clock, gulong* handler) {
                                                         g_signal_handler_disconnect(clock, *handler);
                                                         delete handler;
                                                         line("PAINTED");
                                                         g_application_quit(g_application_get_default());
                                                     }),
                                                     handler);
                         gtk_widget_queue_draw(window);
                     }),
                     web);
    webkit().evaluate(reinterpret_cast<WebKitWebView*>(web),
                      "document.documentElement.style.outline = "
                      "document.documentElement.style.outline ? '' : '0px solid transparent'",
                      -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// The scenario an address names in its query; empty (the quiet reading) when none.
std::string scenarioOf(const char* address) {
    GUri* uri = g_uri_parse(address, G_URI_FLAGS_NONE, nullptr);
    const char* query = uri ? g_uri_get_query(uri) : nullptr;
    GHashTable* params = query ? g_uri_parse_params(query, -1, "&", G_URI_PARAMS_NONE, nullptr) : nullptr;
    const char* key = params ? static_cast<const char*>(g_hash_table_lookup(params, "scenario")) : nullptr;
    std::string scenario = key ? key : "";
    if (params) g_hash_table_unref(params);
    if (uri) g_uri_unref(uri);
    return scenario;
}

// The app's bridge call after the load, with the reading of the scenario the
// address names, as the app makes it; its answer is the page's own work done.
void reportScripted(GtkWidget* web) {
    webkit().evaluate(reinterpret_cast<WebKitWebView*>(web), bridgeScript.c_str(), -1, nullptr, nullptr, nullptr,
                      +[](GObject*, GAsyncResult*, gpointer) {
                          line("SCRIPTED");
                          g_application_quit(g_application_get_default());
                      },
                      nullptr);
}

GtkWidget* newLoadingWebView() {
    GtkWidget* web = GTK_WIDGET(g_object_new(webkit().webViewType(), nullptr));
    g_signal_connect(web, "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer) {
                         if (event != WEBKIT_LOAD_FINISHED) return;
                         line("LOADED");
                         if (hold) return;
                         if (loadAtTap) reportPainted(GTK_WIDGET(view));
                         else reportScripted(GTK_WIDGET(view));
                     }),
                     nullptr);
    webkit().loadUri(reinterpret_cast<WebKitWebView*>(web), loadUrl);
    return web;
}

// The web view fills the window, or with --dashboard the room below the header,
// where the cards are hidden while it shows, as in the app's web tabs.
void showWebView(GtkWidget* window, GtkWidget* web) {
    if (!dashboardRoot) {
        gtk_window_set_child(GTK_WINDOW(window), web);
        return;
    }
    gtk_widget_set_visible(gtk_widget_get_last_child(dashboardRoot), FALSE);
    gtk_widget_set_vexpand(web, TRUE);
    gtk_box_append(GTK_BOX(dashboardRoot), web);
}

void firstFrame(GdkFrameClock* clock, GtkWidget* window) {
    g_signal_handler_disconnect(clock, paintHandler);
    line("FIRST_FRAME");
    if (snapshotPath) writeSnapshot(window);
    if (!loadUrl) quit(window);
    if (loadAtTap) {
        line("TAP");
        showWebView(window, newLoadingWebView());
    }
}

void activate(GtkApplication* app, gpointer) {
    GtkWidget* window = gtk_application_window_new(app);
    gtk_window_set_default_size(GTK_WINDOW(window), 390, 844);
    if (dashboard) {
        g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
        dashboardRoot = bare_gtk::dashboard();
        gtk_window_set_child(GTK_WINDOW(window), dashboardRoot);
    }
    if (!loadAtTap)
        showWebView(window, loadUrl ? newLoadingWebView() : GTK_WIDGET(g_object_new(webkit().webViewType(), nullptr)));
    gtk_window_present(GTK_WINDOW(window));
    line("FLOOR_READY");
    // Presenting realizes the window, so its frame clock exists now.
    paintHandler = g_signal_connect(gtk_widget_get_frame_clock(window), "after-paint", G_CALLBACK(firstFrame), window);
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--hold") == 0) hold = true;
        else if (std::strcmp(argv[i], "--dashboard") == 0) dashboard = true;
        else if (std::strcmp(argv[i], "--load") == 0 && i + 1 < argc) loadUrl = argv[++i];
        else if (std::strcmp(argv[i], "--tap-load") == 0 && i + 1 < argc) loadUrl = argv[++i], loadAtTap = true;
        else if (!snapshotPath && argv[i][0] != '-') snapshotPath = argv[i];
        else {
            std::fprintf(stderr, "usage: app_floor_window [--load URL | --tap-load URL] [--dashboard] [--hold] [FILE.png]\n");
            return 2;
        }
    }
    if (loadUrl && !loadAtTap) bridgeScript = nativeTupleScript(PocketCellKernel::evaluateScenario(scenarioOf(loadUrl)));
    GtkApplication* app = gtk_application_new("org.halvane.PocketCell.Floor", G_APPLICATION_NON_UNIQUE);
    g_signal_connect(app, "activate", G_CALLBACK(activate), nullptr);
    char* programOnly[] = {argv[0], nullptr};
    const int status = g_application_run(G_APPLICATION(app), 1, programOnly);
    g_object_unref(app);
    return status != 0 ? status : exitStatus;
}
