// SPDX-License-Identifier: Apache-2.0
#include "support.h"

#include "platform/diagnostics.h"

#include <glib.h>

#include <chrono>
#include <cstdlib>

namespace platform::test {

namespace {

// Captures GLib log output for the whole test process and turns GTK warnings into failures of the
// test that was running. A global environment installs the log writer before GTK is initialised,
// and the writer appends to two process-wide lists that only grow. The window fixture remembers
// the length of the warning list at set-up, so whatever lies past that index at tear-down belongs
// to the current test.
std::vector<std::string>& warnings() {
    static std::vector<std::string> list;
    return list;
}

// Messages about the accessibility or session bus are environment noise under Xvfb.
bool isEnvironmentNoise(const std::string& message) {
    return message.find("D-Bus") != std::string::npos || message.find("dbus") != std::string::npos ||
           message.find("AT-SPI") != std::string::npos || message.find("accessibility") != std::string::npos;
}

std::vector<std::string>& diagnostics() {
    static std::vector<std::string> list;
    return list;
}

GLogWriterOutput recordWarnings(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data) {
    std::string domain, message;
    for (gsize i = 0; i < count; ++i) {
        // A negative length marks a NUL-terminated string in GLib's structured logging; fields
        // with an explicit length are skipped, as they need not end in NUL.
        if (g_strcmp0(fields[i].key, "GLIB_DOMAIN") == 0 && fields[i].length < 0)
            domain = static_cast<const char*>(fields[i].value);
        if (g_strcmp0(fields[i].key, "MESSAGE") == 0 && fields[i].length < 0)
            message = static_cast<const char*>(fields[i].value);
    }
    if ((level & (G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL)) && !isEnvironmentNoise(message))
        warnings().push_back(domain + ": " + message);
    // Kept whatever the level, and before the default writer applies its own filtering.
    if (domain == platform::diagnosticsLogDomain) diagnostics().push_back(message);
    return g_log_writer_default(level, fields, count, data);
}

class GtkEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // GLib allows the writer to be set only once per process, so this belongs here and not in
        // a fixture.
        g_log_set_writer_func(recordWarnings, nullptr, nullptr);
        // Added before GTK's threads run and later only overwritten (empty reads as
        // unset): adding or removing a variable may move glibc's environment array
        // under a thread that reads it.
        for (const char* name : {"HALVANE_SCREEN_SIZE", "HALVANE_IIO_ROOT"}) setenv(name, "", 0);
        platform::testing::initialize();
    }
};

// GoogleTest takes ownership of the environment and deletes it.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new GtkEnvironment);

}  // namespace

const std::vector<std::string>& loggedWarnings() { return warnings(); }

const std::vector<std::string>& loggedDiagnostics() { return diagnostics(); }

void WindowFixture::SetUp() {
    warningsBefore_ = warnings().size();
    controller_ = std::make_shared<Controller>();
}

void WindowFixture::show(double width, double height) {
    window_ = std::make_unique<Window>(Rect{{0, 0}, {width, height}});
    window_->setRootViewController(controller_);
    window_->makeKeyAndVisible();
    ASSERT_TRUE(platform::testing::waitForFrame(*window_));
}

std::vector<std::string> WindowFixture::takeWarnings() {
    // With a mark of 3 and 5 warnings logged, this copies entries 3 and 4; the mark then becomes
    // 5.
    std::vector<std::string> taken(warnings().begin() + static_cast<std::ptrdiff_t>(warningsBefore_), warnings().end());
    warningsBefore_ = warnings().size();
    return taken;
}

void WindowFixture::TearDown() {
    window_.reset();
    controller_.reset();
    // Lets work queued by the destruction run, so that its warnings are logged before the check
    // below.
    platform::testing::runFor(std::chrono::milliseconds(10));
    for (size_t i = warningsBefore_; i < warnings().size(); ++i) ADD_FAILURE() << "GTK warning: " << warnings()[i];
}

}  // namespace platform::test
