// SPDX-License-Identifier: Apache-2.0
// The application object over Gtk::Application and the process entry.

#include "platform/application.h"

#include "platform/foundation.h"
#include "platform/view_impl.h"

#include <gtkmm/application.h>
#include <pango/pangocairo.h>

#include <optional>
#include <thread>

namespace platform {

struct Application::Impl {
    Glib::RefPtr<Gtk::Application> app;
    std::optional<int> terminationStatus;
};

namespace {
Application* sharedApplication = nullptr;
Application::Impl* sharedImpl = nullptr;
}  // namespace

Application& Application::shared() {
    if (!sharedApplication) g_error("platform: Application::shared() used outside applicationMain()");
    return *sharedApplication;
}

void Application::terminate(int status) {
    impl_->terminationStatus = status;
    impl_->app->quit();
}

const std::string& bundleIdentifier() {
    static const std::string identifier = HPC_APP_ID;
    return identifier;
}

const std::string& bundleDisplayName() {
    static const std::string name = HPC_APP_NAME;
    return name;
}

GtkApplication* runningApplication() {
    return sharedImpl ? sharedImpl->app->gobj() : nullptr;
}

namespace {

// The first measure of a screen of labels spends much of its time on fonts:
// fontconfig's set-up, the fallback lists of each family and weight, opening
// the font files and the colour-emoji font. A worker does that while GTK
// starts, in a font map of its own that becomes the main thread's default
// before the first label is made: a default font map is per thread, and the
// worker has let go of it by then. Sized fonts are cached per font options,
// and labels add GTK's own to these, so what carries over is the font map's
// per-file and fontconfig state; drawing, and so every pixel, is unchanged.
class FontWarmer {
public:
    FontWarmer() : worker_([this] { map_ = warm(); }) {}
    ~FontWarmer() {
        if (worker_.joinable()) worker_.join();
        if (map_) g_object_unref(map_);
    }

    // On the main thread, before any label exists.
    void handOver() {
        if (!worker_.joinable()) return;
        worker_.join();
        pango_cairo_font_map_set_default(PANGO_CAIRO_FONT_MAP(map_));
        g_object_unref(map_);
        map_ = nullptr;
    }

private:
    static PangoFontMap* warm() {
        PangoFontMap* map = pango_cairo_font_map_new();
        PangoContext* context = pango_font_map_create_context(map);
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 64);
        // Labels start from the options an image surface hands out.
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_surface_get_font_options(surface, options);
        pango_cairo_context_set_font_options(context, options);
        cairo_font_options_destroy(options);
        PangoLayout* layout = pango_layout_new(context);
        // Shaping loads each family's fonts and, through fallback, the emoji font.
        pango_layout_set_text(layout, "Ag 0123456789 \xF0\x9F\x8C\x80", -1);
        for (const char* family : {"Sans", "Monospace"}) {
            for (PangoWeight weight : {PANGO_WEIGHT_NORMAL, PANGO_WEIGHT_BOLD}) {
                PangoFontDescription* description = pango_font_description_new();
                pango_font_description_set_family(description, family);
                pango_font_description_set_weight(description, weight);
                pango_font_description_set_absolute_size(description, 12 * PANGO_SCALE);
                pango_layout_set_font_description(layout, description);
                pango_font_description_free(description);
                pango_layout_get_pixel_size(layout, nullptr, nullptr);
            }
        }
        g_object_unref(layout);
        cairo_surface_destroy(surface);
        g_object_unref(context);
        return map;
    }

    PangoFontMap* map_ = nullptr;
    std::thread worker_;
};

}  // namespace

int applicationMain(int argc, char** argv, const std::function<std::unique_ptr<ApplicationDelegate>()>& makeDelegate) {
    // Debug records (our diagnostics, when asked for) go to standard error:
    // standard output carries only the self-test line. GLib takes this only
    // before the process's first thread.
    g_log_writer_default_set_use_stderr(TRUE);
    FontWarmer fonts;
    setProcessArguments(argc, argv);
    Application::Impl impl;
    impl.app = Gtk::Application::create(bundleIdentifier(), Gio::Application::Flags::NON_UNIQUE);
    Application application(impl);
    sharedApplication = &application;
    sharedImpl = &impl;

    std::unique_ptr<ApplicationDelegate> delegate;
    impl.app->signal_activate().connect([&] {
        fonts.handOver();
        delegate = makeDelegate();
        if (delegate) delegate->didFinishLaunching(application, LaunchOptions{});
    });
    // GLib sees only the program name: our own options are read through
    // processArguments(), so none is rejected or consumed here.
    char* programOnly[] = {argc > 0 && argv ? argv[0] : nullptr, nullptr};
    const int status = impl.app->run(programOnly[0] ? 1 : 0, programOnly[0] ? programOnly : nullptr);
    // The delegate's windows go before the application object.
    delegate.reset();
    sharedApplication = nullptr;
    sharedImpl = nullptr;
    return impl.terminationStatus.value_or(status);
}

}  // namespace platform
