// SPDX-License-Identifier: Apache-2.0
// The application object over GtkApplication and the process entry.

#include "platform/application.h"

#include "platform/foundation.h"
#include "platform/view_impl.h"

#include <optional>

namespace platform {

struct Application::Impl {
    GtkApplication* app = nullptr;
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
    g_application_quit(G_APPLICATION(impl_->app));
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
    return sharedImpl ? sharedImpl->app : nullptr;
}

int applicationMain(int argc, char** argv, const std::function<std::unique_ptr<ApplicationDelegate>()>& makeDelegate) {
    // Debug records (our diagnostics, when asked for) go to standard error:
    // standard output carries only the self-test line. GLib takes this only
    // before the process's first thread.
    g_log_writer_default_set_use_stderr(TRUE);
    setProcessArguments(argc, argv);
    Application::Impl impl;
    impl.app = gtk_application_new(bundleIdentifier().c_str(), G_APPLICATION_NON_UNIQUE);
    Application application(impl);
    sharedApplication = &application;
    sharedImpl = &impl;

    struct Launch {
        const std::function<std::unique_ptr<ApplicationDelegate>()>* makeDelegate;
        Application* application;
        std::unique_ptr<ApplicationDelegate> delegate;
    } launch{&makeDelegate, &application, nullptr};
    g_signal_connect_swapped(impl.app, "activate", G_CALLBACK(+[](Launch* l) {
                                 l->delegate = (*l->makeDelegate)();
                                 if (l->delegate) l->delegate->didFinishLaunching(*l->application, LaunchOptions{});
                             }),
                             &launch);
    // GLib sees only the program name: our own options are read through
    // processArguments(), so none is rejected or consumed here.
    char* programOnly[] = {argc > 0 && argv ? argv[0] : nullptr, nullptr};
    const int status = g_application_run(G_APPLICATION(impl.app), programOnly[0] ? 1 : 0,
                                         programOnly[0] ? programOnly : nullptr);
    // The delegate's windows go before the application object.
    launch.delegate.reset();
    sharedApplication = nullptr;
    sharedImpl = nullptr;
    g_object_unref(impl.app);
    return impl.terminationStatus.value_or(status);
}

}  // namespace platform
