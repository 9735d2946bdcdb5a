// The application object over Gtk::Application and the process entry.

#include "platform/application.h"

#include "platform/foundation.h"
#include "platform/view_impl.h"

#include <gtkmm/application.h>

#include <optional>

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

int applicationMain(int argc, char** argv, const std::function<std::unique_ptr<ApplicationDelegate>()>& makeDelegate) {
    setProcessArguments(argc, argv);
    Application::Impl impl;
    impl.app = Gtk::Application::create(bundleIdentifier(), Gio::Application::Flags::NON_UNIQUE);
    Application application(impl);
    sharedApplication = &application;
    sharedImpl = &impl;

    std::unique_ptr<ApplicationDelegate> delegate;
    impl.app->signal_activate().connect([&] {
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
