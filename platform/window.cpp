// SPDX-License-Identifier: Apache-2.0
// The screen, top-level windows and the view controller base.

#include "platform/window.h"

#include "platform/application.h"
#include "platform/view_impl.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace platform {

Screen& Screen::main() {
    static Screen screen;
    return screen;
}

Rect Screen::bounds() const {
    int width = 390, height = 844;
    if (const char* setting = std::getenv("HALVANE_SCREEN_SIZE")) {
        int w = 0, h = 0;
        char tail = 0;
        if (std::sscanf(setting, "%dx%d%c", &w, &h, &tail) == 2 && w > 0 && h > 0) {
            width = w;
            height = h;
        }
    }
    return Rect{{0, 0}, {static_cast<double>(width), static_cast<double>(height)}};
}

EdgeInsets Screen::safeAreaInsets() const { return EdgeInsets{}; }

// ---- Window ----

namespace {

GtkScrolledWindow* firstShownScrolledWindow(GtkWidget* widget) {
    if (!gtk_widget_get_mapped(widget)) return nullptr;
    if (GTK_IS_SCROLLED_WINDOW(widget)) return GTK_SCROLLED_WINDOW(widget);
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        if (GtkScrolledWindow* found = firstShownScrolledWindow(child)) return found;
    return nullptr;
}

// The scroll view that the scroll keys move: the one holding the focus, or, with
// the focus on none or on a button outside any, the first one shown. A focused
// widget of any other kind (a web page) keeps its keys.
GtkScrolledWindow* keyScrollTarget(GtkWindow* window) {
    GtkWidget* focus = gtk_window_get_focus(window);
    for (GtkWidget* w = focus; w; w = gtk_widget_get_parent(w))
        if (GTK_IS_SCROLLED_WINDOW(w)) return GTK_SCROLLED_WINDOW(w);
    if (focus) {
        if (!GTK_IS_BUTTON(focus)) return nullptr;
    }
    return firstShownScrolledWindow(GTK_WIDGET(window));
}

bool isScrollKey(guint keyval) {
    switch (keyval) {
        case GDK_KEY_Up: case GDK_KEY_KP_Up: case GDK_KEY_Down: case GDK_KEY_KP_Down:
        case GDK_KEY_Page_Up: case GDK_KEY_KP_Page_Up: case GDK_KEY_Page_Down: case GDK_KEY_KP_Page_Down:
        case GDK_KEY_Home: case GDK_KEY_KP_Home: case GDK_KEY_End: case GDK_KEY_KP_End: return true;
        default: return false;
    }
}

// Arrows step, Page Up/Down page, Home/End go to the ends.
void scrollByKey(GtkScrolledWindow* scrolled, guint keyval) {
    GtkAdjustment* adjustment = gtk_scrolled_window_get_vadjustment(scrolled);
    const double page = gtk_adjustment_get_page_size(adjustment);
    const double step = gtk_adjustment_get_step_increment(adjustment) > 0 ? gtk_adjustment_get_step_increment(adjustment)
                                                                         : page / 10;
    const double pageStep =
        gtk_adjustment_get_page_increment(adjustment) > 0 ? gtk_adjustment_get_page_increment(adjustment) : page * 0.9;
    const double value = gtk_adjustment_get_value(adjustment);
    double target = value;
    switch (keyval) {
        case GDK_KEY_Up: case GDK_KEY_KP_Up: target = value - step; break;
        case GDK_KEY_Down: case GDK_KEY_KP_Down: target = value + step; break;
        case GDK_KEY_Page_Up: case GDK_KEY_KP_Page_Up: target = value - pageStep; break;
        case GDK_KEY_Page_Down: case GDK_KEY_KP_Page_Down: target = value + pageStep; break;
        case GDK_KEY_Home: case GDK_KEY_KP_Home: target = gtk_adjustment_get_lower(adjustment); break;
        case GDK_KEY_End: case GDK_KEY_KP_End: target = gtk_adjustment_get_upper(adjustment) - page; break;
        default: return;
    }
    gtk_adjustment_set_value(adjustment, target);
}

// The screen is dark: what GTK draws itself (the titlebar, the window's
// background) takes the dark variant of the theme. GTK reloads the theme on
// every set, even of the value it already holds, and restyles every widget
// then: set before the window exists it costs 9-10 ms instead of 15.
GtkWindow* newDarkWindow() {
    GtkSettings* settings = gtk_settings_get_default();
    gboolean dark = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
    if (!dark) g_object_set(settings, "gtk-application-prefer-dark-theme", TRUE, nullptr);
    return GTK_WINDOW(gtk_window_new());
}

}  // namespace

struct Window::Impl {
    explicit Impl(Rect frame) : frame(frame), window(newDarkWindow()) {
        gtk_window_set_title(window, bundleDisplayName().c_str());
        gtk_window_set_default_size(window, static_cast<int>(frame.size.width), static_cast<int>(frame.size.height));
        // Before the focused widget sees them, so arrows scroll instead of moving the focus.
        GtkEventController* keys = gtk_event_controller_key_new();
        gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
        g_signal_connect(keys, "key-pressed",
                         G_CALLBACK(+[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType state,
                                        GtkWindow* window) -> gboolean {
                             constexpr int modifierMask =
                                 GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK;
                             if ((state & modifierMask) || !isScrollKey(keyval)) return FALSE;
                             GtkScrolledWindow* target = keyScrollTarget(window);
                             if (target) scrollByKey(target, keyval);
                             return target != nullptr;
                         }),
                         window);
        gtk_widget_add_controller(GTK_WIDGET(window), keys);
        // Closing only hides, so the C++ side keeps a live window; a hidden window
        // no longer holds the application, which ends with its last window.
        gtk_window_set_hide_on_close(window, TRUE);
        gtk_window_set_icon_name(window, HPC_APP_ID);
        if (GtkApplication* app = runningApplication()) {
            gtk_application_add_window(app, window);
            g_signal_connect(window, "hide", G_CALLBACK(+[](GtkWindow* hidden) {
                                 if (GtkApplication* running = runningApplication())
                                     gtk_application_remove_window(running, hidden);
                             }),
                             nullptr);
        }
    }
    ~Impl() {
        if (paintHandler) g_signal_handler_disconnect(paintClock, paintHandler);
        if (realizeHandler) g_signal_handler_disconnect(window, realizeHandler);
        gtk_window_set_child(window, nullptr);
        gtk_window_destroy(window);
    }

    // Hooks the frame clock's after-paint once the window has one.
    void watchNextPaint() {
        GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window));
        if (!clock) {
            if (!realizeHandler)
                realizeHandler = g_signal_connect_swapped(window, "realize", G_CALLBACK(+[](Impl* self) {
                                                              g_signal_handler_disconnect(self->window,
                                                                                          self->realizeHandler);
                                                              self->realizeHandler = 0;
                                                              self->watchNextPaint();
                                                          }),
                                                          this);
            return;
        }
        if (!paintHandler) {
            paintClock = clock;
            paintHandler = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](Impl* self) {
                                                        g_signal_handler_disconnect(self->paintClock,
                                                                                    self->paintHandler);
                                                        self->paintHandler = 0;
                                                        auto callbacks = std::move(self->afterPaint);
                                                        self->afterPaint.clear();
                                                        for (auto& callback : callbacks) callback();
                                                    }),
                                                    this);
        }
        gtk_widget_queue_draw(GTK_WIDGET(window));
    }

    Rect frame;
    GtkWindow* window;
    std::shared_ptr<ViewController> rootController;
    std::vector<std::function<void()>> afterPaint;
    GdkFrameClock* paintClock = nullptr;
    gulong paintHandler = 0;
    gulong realizeHandler = 0;
};

Window::Window(Rect frame) : impl_(std::make_unique<Impl>(frame)) {}

Window::~Window() = default;

Rect Window::frame() const { return impl_->frame; }

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
    impl_->rootController = std::move(controller);
    if (gtk_widget_get_visible(GTK_WIDGET(impl_->window)) && impl_->rootController)
        gtk_window_set_child(impl_->window, impl_->rootController->view().impl().gtkWidget());
}

const std::shared_ptr<ViewController>& Window::rootViewController() const { return impl_->rootController; }

void Window::makeKeyAndVisible() {
    // Loading the view here runs viewDidLoad before the window's first frame.
    if (impl_->rootController) gtk_window_set_child(impl_->window, impl_->rootController->view().impl().gtkWidget());
    gtk_window_present(impl_->window);
    // GTK focuses the first control on showing and starts with the focus ring
    // visible. The first screen shows no ring, and the first Tab reaches the
    // first control rather than the second.
    gtk_window_set_focus(impl_->window, nullptr);
    gtk_window_set_focus_visible(impl_->window, FALSE);
}

bool Window::isVisible() const { return gtk_widget_get_visible(GTK_WIDGET(impl_->window)); }

void Window::afterNextFramePresented(std::function<void()> callback) {
    impl_->afterPaint.push_back(std::move(callback));
    impl_->watchNextPaint();
}

GtkWindow* gtkWindowOf(const Window& window) { return window.impl().window; }

namespace {

// The window's content at scale pixels per point.
GdkTexture* renderContent(const Window& window, int scale, std::string* error) {
    auto fail = [error](const char* message) -> GdkTexture* {
        if (error) *error = message;
        return nullptr;
    };
    GtkWidget* toplevel = GTK_WIDGET(window.impl().window);
    GtkWidget* content = gtk_window_get_child(GTK_WINDOW(toplevel));
    if (!content) content = toplevel;
    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(toplevel));
    if (!renderer) return fail("the window has not been shown");
    const int width = gtk_widget_get_width(content);
    const int height = gtk_widget_get_height(content);
    if (width <= 0 || height <= 0) return fail("the window has not been laid out");

    GdkPaintable* paintable = gtk_widget_paintable_new(content);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gtk_snapshot_scale(snapshot, static_cast<float>(scale), static_cast<float>(scale));
    gdk_paintable_snapshot(paintable, snapshot, width, height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    g_object_unref(paintable);
    if (!node) return fail("the window drew nothing");
    graphene_rect_t viewport =
        GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width * scale), static_cast<float>(height * scale));
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &viewport);
    gsk_render_node_unref(node);
    if (!texture) return fail("rendering failed");
    return texture;
}

}  // namespace

GdkTexture* renderWindowContent(const Window& window, std::string* error) { return renderContent(window, 1, error); }

bool Window::writeSnapshotPng(const std::string& path, std::string* error) const {
    // As many pixels as the screen shows: a scale-2 output gives a 2x picture.
    const int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(impl_->window)));
    GdkTexture* texture = renderContent(*this, scale, error);
    if (!texture) return false;
    const bool saved = gdk_texture_save_to_png(texture, path.c_str());
    g_object_unref(texture);
    if (!saved && error) *error = "cannot write " + path;
    return saved;
}

// ---- ViewController ----

ViewController::ViewController() = default;

ViewController::~ViewController() = default;

View& ViewController::view() {
    if (!view_) {
        view_ = View::create();
        viewDidLoad();
    }
    return *view_;
}

bool ViewController::isViewLoaded() const { return view_ != nullptr; }

}  // namespace platform
