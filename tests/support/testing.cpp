// SPDX-License-Identifier: Apache-2.0
// Test helpers: GTK set-up, main-loop pumping, taps and pixel reads.

#include "tests/support/testing.h"

#include "platform/button.h"
#include "platform/view_impl.h"
#include "platform/window.h"

#include <gdk/x11/gdkx.h>

#include <algorithm>
#include <string>
#include <vector>

namespace platform::testing {

// Drives real GTK windows from a test: it pumps the main loop, sends input, reads pixels and
// checks layouts. runUntil is the loop beneath runFor, waitForFrame and resizeWindow, which poll a
// condition while events are dispatched. Input goes straight to GTK in tap and grabFocus, but
// through the X server in pressKeys and, on X11, in resizeWindow. The widget counts and text
// checks walk the widget tree recursively, and viewOfWidget tells which widgets stand for views.
// GTK must be initialised before the other helpers are used.
void initialize() {
    // A function-local static runs its initialiser once, so repeated calls do not reach gtk_init
    // again.
    static const bool initialized = [] {
        gtk_init();
        return true;
    }();
    (void)initialized;
}

// The predicate is tested before the clock, so a condition that already holds succeeds even with a
// zero timeout. It is tested once more at the deadline, and should therefore be cheap and
// repeatable.
bool runUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() >= deadline) return predicate();
        // The iteration does not block, because with no events pending a blocking one could sleep
        // past the deadline. The short sleep keeps an idle wait from spinning.
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(500);
    }
    return true;
}

void runFor(std::chrono::milliseconds duration) {
    const auto deadline = std::chrono::steady_clock::now() + duration;
    runUntil([deadline] { return std::chrono::steady_clock::now() >= deadline; }, duration);
}

bool waitForFrame(Window& window, std::chrono::milliseconds timeout) {
    // Shared with the callback, which may still fire after a timeout has ended this function; a
    // captured reference to a local would then dangle.
    auto drawn = std::make_shared<bool>(false);
    window.afterNextFramePresented([drawn] { *drawn = true; });
    return runUntil([drawn] { return *drawn; }, timeout);
}

void tap(Button& button) {
    GtkWidget* widget = button.impl().gtkWidget();
    GtkGesture* gesture = nullptr;
    GListModel* controllers = gtk_widget_observe_controllers(widget);
    for (guint i = 0; !gesture && i < g_list_model_get_n_items(controllers); ++i) {
        auto* controller = static_cast<GObject*>(g_list_model_get_item(controllers, i));
        if (GTK_IS_GESTURE_CLICK(controller)) gesture = GTK_GESTURE(controller);
        // The list model returned a new reference. Dropping it at once is fine for the gesture
        // too, since the widget keeps its controllers alive.
        g_object_unref(controller);
    }
    g_object_unref(controllers);
    if (!gesture) return;
    // The centre in the widget's own coordinates: 80 by 30 gives (40, 15). The 1 in the signals is
    // the press count, a single click.
    const double x = gtk_widget_get_width(widget) / 2.0;
    const double y = gtk_widget_get_height(widget) / 2.0;
    // The gesture's own "released" signal is what a real click ends with.
    g_signal_emit_by_name(gesture, "pressed", 1, x, y);
    g_signal_emit_by_name(gesture, "released", 1, x, y);
}

Image renderImage(Window& window) {
    std::string error;
    GdkTexture* texture = renderWindowContent(window, &error);
    if (!texture) {
        g_warning("renderImage: %s", error.c_str());
        return {};
    }
    Image image{gdk_texture_get_width(texture), gdk_texture_get_height(texture), {}};
    // Widened before multiplying so that a large image does not overflow int. Rows are packed at
    // width * 4 bytes, the stride passed to the download.
    std::vector<guchar> data(static_cast<size_t>(image.width) * image.height * 4);
    gdk_texture_download(texture, data.data(), static_cast<gsize>(image.width) * 4);
    g_object_unref(texture);
    image.pixels.reserve(static_cast<size_t>(image.width) * image.height);
    // Cairo's ARGB32: native-endian premultiplied, so B, G, R, A in memory here.
    for (size_t i = 0; i < data.size(); i += 4) {
        const guchar a = data[i + 3];
        // Undoes the alpha multiplication, with a / 2 added to round to nearest: c = 64 at a = 128
        // gives (16320 + 64) / 128 = 128. Fully transparent pixels become 0 instead of dividing by
        // zero.
        auto unpremultiply = [a](guchar c) { return a ? static_cast<std::uint8_t>((c * 255 + a / 2) / a) : std::uint8_t{0}; };
        image.pixels.push_back({unpremultiply(data[i + 2]), unpremultiply(data[i + 1]), unpremultiply(data[i]), a});
    }
    return image;
}

Rgba8 pixelAt(Window& window, int x, int y) {
    const Image image = renderImage(window);
    // A failed render has zero width and height, so every coordinate lands here and reads as
    // transparent black.
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return {0, 0, 0, 0};
    return image.at(x, y);
}

namespace {

// Returns 0 when there is no surface yet or it is not an X11 one; pressKeys then reports failure.
unsigned long x11WindowId(Window& window) {
    GtkWindow* gtkWindow = gtkWindowOf(window);
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(gtkWindow));
    if (!surface || !GDK_IS_X11_SURFACE(surface)) return 0;
    return gdk_x11_surface_get_xid(surface);
}

Size contentSize(Window& window) {
    GtkWidget* content = gtk_window_get_child(gtkWindowOf(window));
    if (!content) return {};
    return Size{static_cast<double>(gtk_widget_get_width(content)), static_cast<double>(gtk_widget_get_height(content))};
}

}  // namespace

bool pressKeys(Window& window, const std::vector<std::string>& keys) {
    const unsigned long xid = x11WindowId(window);
    if (!xid || keys.empty()) return false;
    // Focus first: without a window manager nobody else gives the window the keyboard.
    std::vector<std::string> arguments{"xdotool", "windowfocus", "--sync", std::to_string(xid), "key",
                                       "--clearmodifiers"};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    std::vector<char*> argv;
    // These pointers refer into the strings of arguments, so that vector must be complete before
    // this loop and unchanged until the spawn returns.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    gint status = -1;
    GError* error = nullptr;
    const bool ran = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                                  nullptr, &status, &error);
    if (!ran) {
        g_warning("pressKeys: %s", error->message);
        g_error_free(error);
        return false;
    }
    // A successful spawn only means xdotool ran; a non-zero exit status also counts as failure.
    return g_spawn_check_wait_status(status, nullptr);
}

View* focusedView(Window& window) {
    // A web view's focus may sit on a widget WebKit keeps inside it.
    for (GtkWidget* focus = gtk_window_get_focus(gtkWindowOf(window)); focus; focus = gtk_widget_get_parent(focus)) {
        if (View* view = viewOfWidget(focus)) return view;
    }
    return nullptr;
}

bool grabFocus(View& view) { return gtk_widget_grab_focus(view.impl().gtkWidget()); }

Size resizeWindow(Window& window, int width, int height, std::chrono::milliseconds timeout) {
    GtkWindow* gtkWindow = gtkWindowOf(window);
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(gtkWindow));
    if (surface && GDK_IS_X11_SURFACE(surface)) {
        Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
        XResizeWindow(display, gdk_x11_surface_get_xid(surface), static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
        // Xlib buffers requests, so without the flush the resize might not reach the server while
        // the loop below waits for it.
        XFlush(display);
    } else {
        gtk_window_set_default_size(gtkWindow, width, height);
    }
    runUntil(
        [&] {
            const Size size = contentSize(window);
            // Compares the content's allocation, not the window's. If the content never takes the
            // requested size, the whole timeout passes and the caller sees the size it really has.
            return size.width == width && size.height == height;
        },
        timeout);
    return contentSize(window);
}

Size minimumWindowSize(Window& window) {
    GtkWidget* content = gtk_window_get_child(gtkWindowOf(window));
    if (!content) return {};
    int width = 0, height = 0;
    gtk_widget_measure(content, GTK_ORIENTATION_HORIZONTAL, -1, &width, nullptr, nullptr, nullptr);
    // Height is measured for the minimum width just found, since wrapping text grows taller as it
    // gets narrower.
    gtk_widget_measure(content, GTK_ORIENTATION_VERTICAL, width, &height, nullptr, nullptr, nullptr);
    return Size{static_cast<double>(width), static_cast<double>(height)};
}

namespace {

int countViews(View& view) {
    int count = 1;
    // A title label is added on top of the subviews: a titled button without subviews counts as 2.
    if (auto* button = dynamic_cast<Button*>(&view); button && button->titleLabel()) ++count;
    for (const auto& subview : view.subviews()) count += countViews(*subview);
    return count;
}

// Counts every widget but those whose nearest ancestor standing for a view is a scrolled window.
int countWidgetsUnder(GtkWidget* widget) {
    GtkWidget* owner = gtk_widget_get_parent(widget);
    while (owner && !viewOfWidget(owner)) owner = gtk_widget_get_parent(owner);
    // A widget that stands for a view counts even inside a scrolled window. A scroll view holding
    // one plain label gives 2: the scrolled window and the label, but not the viewport or scroll
    // bars between them.
    int count = viewOfWidget(widget) || !owner || !GTK_IS_SCROLLED_WINDOW(owner) ? 1 : 0;
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        count += countWidgetsUnder(child);
    return count;
}

}  // namespace

WidgetCount countWidgets(View& root) { return {countWidgetsUnder(root.impl().gtkWidget()), countViews(root)}; }

namespace {

// Lets a caller tell "nothing was cut" from "no text was examined". textsNotShownWhole resets it
// and collectCut adds to it.
int looked = 0;

// Whether a line of the layout starts inside a word: a letter or digit on both
// sides of the break (a word Pango hyphenated or broke at any character).
bool breaksInsideAWord(PangoLayout* layout) {
    const char* text = pango_layout_get_text(layout);
    for (GSList* line = pango_layout_get_lines_readonly(layout); line; line = line->next) {
        const int start = static_cast<PangoLayoutLine*>(line->data)->start_index;
        // start_index is a byte offset into the text, and the first line has no character before
        // it. "wonderful" broken at offset 6 compares 'r' with 'f' and is reported; a break after
        // a space is not.
        if (start <= 0) continue;
        const gunichar before = g_utf8_get_char(g_utf8_find_prev_char(text, text + start));
        if (g_unichar_isalnum(before) && g_unichar_isalnum(g_utf8_get_char(text + start))) return true;
    }
    return false;
}

void collectCut(GtkWidget* widget, std::vector<std::string>& cut) {
    // Skips the whole subtree, so labels on hidden parts are neither checked nor counted.
    if (!gtk_widget_get_mapped(widget)) return;
    if (GTK_IS_LABEL(widget) && *gtk_label_get_text(GTK_LABEL(widget))) {
        ++looked;
        PangoLayout* layout = gtk_label_get_layout(GTK_LABEL(widget));
        PangoRectangle logical;
        pango_layout_get_pixel_extents(layout, nullptr, &logical);
        // A pixel of rounding either way is no clipping.
        bool whole = !pango_layout_is_ellipsized(layout) && !breaksInsideAWord(layout) && logical.width <= gtk_widget_get_width(widget) + 1 &&
                     logical.height <= gtk_widget_get_height(widget) + 1;
        graphene_rect_t bounds;
        GtkWidget* holder = gtk_widget_get_parent(widget);
        // A label can fit its own text and still stick out of its parent, so its bounds are
        // checked in the parent's coordinates. If they cannot be computed, the earlier verdict
        // stands.
        if (whole && holder && gtk_widget_compute_bounds(widget, holder, &bounds))
            whole = bounds.origin.x >= -1 && bounds.origin.y >= -1 &&
                    bounds.origin.x + bounds.size.width <= gtk_widget_get_width(holder) + 1 &&
                    bounds.origin.y + bounds.size.height <= gtk_widget_get_height(holder) + 1;
        if (!whole) cut.emplace_back(gtk_label_get_text(GTK_LABEL(widget)));
    }
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        collectCut(child, cut);
}

}  // namespace

std::vector<std::string> textsNotShownWhole(View& root) {
    looked = 0;
    std::vector<std::string> cut;
    collectCut(root.impl().gtkWidget(), cut);
    return cut;
}

int textsLookedAt() { return looked; }

void setTextScale(double scale) {
    // The setting is in 1024ths of a dpi: a scale of 1.5 gives 1.5 * 96 * 1024 = 147456. Adding
    // 0.5 makes the truncating cast round to nearest.
    g_object_set(gtk_settings_get_default(), "gtk-xft-dpi", static_cast<int>(scale * 96 * 1024 + 0.5), nullptr);
}

void layoutNow(Window& window) {
    GtkWidget* content = gtk_window_get_child(gtkWindowOf(window));
    if (!content) return;
    const Rect frame = window.frame();
    const int width = static_cast<int>(frame.size.width), height = static_cast<int>(frame.size.height);
    int minimumWidth = 0, minimumHeight = 0;
    gtk_widget_measure(content, GTK_ORIENTATION_HORIZONTAL, -1, &minimumWidth, nullptr, nullptr, nullptr);
    // Never allocates less than the content's minimum: a 200 wide frame around content needing 320
    // is laid out at 320. The height is then measured for that width, not for the frame's.
    const int laidOutWidth = std::max(width, minimumWidth);
    gtk_widget_measure(content, GTK_ORIENTATION_VERTICAL, laidOutWidth, &minimumHeight, nullptr, nullptr, nullptr);
    GtkAllocation allocation{0, 0, laidOutWidth, std::max(height, minimumHeight)};
    gtk_widget_size_allocate(content, &allocation, -1);
}

}  // namespace platform::testing
