// SPDX-License-Identifier: Apache-2.0
// The loopback helper launcher over GSubprocess and GSocket.

#include "platform/loopback_service.h"

#include "platform/foundation.h"

#include <gio/gio.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <optional>

namespace platform {

namespace {

// How often a starting helper's port is tried: well under a frame, far above a connect on loopback.
constexpr guint probeIntervalMs = 20;

pid_t appProcessId = 0;

// Runs in the child between fork and exec. The parent-death signal ends the
// helper even when the app is killed (it follows the spawning thread, which is
// the main thread, so it fires when the app ends); the check after it closes
// the window in which the app died before the signal was armed.
void armParentDeathSignal(gpointer) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != appProcessId) _exit(127);
}

std::string programName() {
    if (const char* name = g_get_prgname()) return name;
    const std::string path = executablePath();
    return path.substr(path.find_last_of('/') + 1);
}

}  // namespace

struct LoopbackServiceLauncher::Impl {
    // One started helper. Async callbacks each hold a reference, so a callback that
    // arrives after the launcher has gone finds `owner` cleared and does nothing.
    struct HelperProcess {
        ~HelperProcess() {
            if (errors) g_object_unref(errors);
            if (cancellable) g_object_unref(cancellable);
            if (process) g_object_unref(process);
        }
        Impl* owner = nullptr;
        GSubprocess* process = nullptr;
        GDataInputStream* errors = nullptr;
        GCancellable* cancellable = g_cancellable_new();
        std::string firstErrorLine;
    };

    using HelperRef = std::shared_ptr<HelperProcess>;

    Impl(std::string name, std::uint16_t port, std::chrono::milliseconds patience)
        : name(std::move(name)), port(port), patience(patience) {}

    ~Impl() {
        clearTimers();
        if (helper) {
            helper->owner = nullptr;
            g_cancellable_cancel(helper->cancellable);
            g_subprocess_send_signal(helper->process, SIGTERM);
        }
    }

    bool isListening() const {
        GSocket* socket = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
        if (!socket) return false;
        // Only a listener with a full backlog can make a loopback connect wait.
        g_socket_set_timeout(socket, 1);
        GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
        GSocketAddress* address = g_inet_socket_address_new(loopback, port);
        const bool connected = g_socket_connect(socket, address, nullptr, nullptr);
        g_socket_close(socket, nullptr);
        g_object_unref(address);
        g_object_unref(loopback);
        g_object_unref(socket);
        return connected;
    }

    void whenListening(const std::string& path, std::function<void()> then) {
        if (starting) {
            waiting.push_back(std::move(then));
            return;
        }
        if (isListening()) {
            then();
            return;
        }
        // A helper of ours that runs but does not serve cannot be used: replace it.
        if (helper) terminateHelper(false);
        helperPath = path;
        if (std::optional<std::string> failure = spawn()) {
            report(*failure);
            then();
            return;
        }
        starting = true;
        waiting.push_back(std::move(then));
        probeSource = g_timeout_add(probeIntervalMs, &Impl::probe, this);
        patienceSource = g_timeout_add(static_cast<guint>(patience.count()), &Impl::patienceRanOut, this);
    }

    // Returns the reason when the helper could not be spawned.
    std::optional<std::string> spawn() {
        if (helperPath.empty()) return std::string("not found");
        appProcessId = getpid();
        GSubprocessLauncher* launcher =
            g_subprocess_launcher_new(GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_PIPE));
        g_subprocess_launcher_set_child_setup(launcher, armParentDeathSignal, nullptr, nullptr);
        const char* argv[] = {helperPath.c_str(), nullptr};
        GError* error = nullptr;
        GSubprocess* process = g_subprocess_launcher_spawnv(launcher, argv, &error);
        g_object_unref(launcher);
        if (!process) {
            std::string reason = error->message;
            g_error_free(error);
            return reason;
        }
        helper = std::make_shared<HelperProcess>();
        helper->owner = this;
        helper->process = process;
        helper->errors = g_data_input_stream_new(g_subprocess_get_stderr_pipe(process));
        g_subprocess_wait_async(process, helper->cancellable, &Impl::exited, new HelperRef(helper));
        readErrorLine(helper);
        return std::nullopt;
    }

    // The helper's standard error: its first line explains a failed start; once
    // it serves, whatever it writes passes through to ours.
    static void readErrorLine(const HelperRef& ref) {
        g_data_input_stream_read_line_async(ref->errors, G_PRIORITY_DEFAULT, ref->cancellable, &Impl::errorLineRead,
                                            new HelperRef(ref));
    }

    static void errorLineRead(GObject* stream, GAsyncResult* result, gpointer data) {
        const HelperRef ref = *std::unique_ptr<HelperRef>(static_cast<HelperRef*>(data));
        char* line = g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(stream), result, nullptr, nullptr);
        if (!line || !ref->owner) {
            g_free(line);
            return;
        }
        if (ref->owner->starting) {
            if (ref->firstErrorLine.empty()) ref->firstErrorLine = line;
        } else {
            std::cerr << line << std::endl;
        }
        g_free(line);
        readErrorLine(ref);
    }

    static void exited(GObject* process, GAsyncResult* result, gpointer data) {
        const HelperRef ref = *std::unique_ptr<HelperRef>(static_cast<HelperRef*>(data));
        if (!g_subprocess_wait_finish(G_SUBPROCESS(process), result, nullptr) || !ref->owner) return;
        Impl& self = *ref->owner;
        if (self.helper != ref) return;
        ref->owner = nullptr;
        self.helper.reset();
        if (!self.starting) return;
        // Another app's helper may have taken the port first; that one serves as well.
        if (self.isListening()) {
            self.finish(std::nullopt);
            return;
        }
        std::string reason = g_subprocess_get_if_signaled(ref->process)
                                 ? "ended by signal " + std::to_string(g_subprocess_get_term_sig(ref->process))
                                 : "exited with status " + std::to_string(g_subprocess_get_exit_status(ref->process));
        if (!ref->firstErrorLine.empty()) reason += " (" + ref->firstErrorLine + ")";
        self.finish(reason);
    }

    static gboolean probe(gpointer data) {
        Impl& self = *static_cast<Impl*>(data);
        if (!self.isListening()) return G_SOURCE_CONTINUE;
        self.probeSource = 0;
        self.finish(std::nullopt);
        return G_SOURCE_REMOVE;
    }

    static gboolean patienceRanOut(gpointer data) {
        Impl& self = *static_cast<Impl*>(data);
        self.patienceSource = 0;
        self.terminateHelper(false);
        self.finish("did not listen on 127.0.0.1:" + std::to_string(self.port) + " within " +
                    std::to_string(self.patience.count()) + " ms");
        return G_SOURCE_REMOVE;
    }

    // Runs the waiting requests; they may start loads that call back into us.
    void finish(const std::optional<std::string>& failure) {
        clearTimers();
        starting = false;
        if (failure) report(*failure);
        std::vector<std::function<void()>> ready;
        ready.swap(waiting);
        for (auto& then : ready) then();
    }

    void report(const std::string& reason) const {
        std::cerr << programName() << ": " << name << (helperPath.empty() ? "" : " " + helperPath)
                  << " did not start: " << reason << std::endl;
    }

    void terminateHelper(bool wait) {
        if (!helper) return;
        const HelperRef ref = std::move(helper);
        ref->owner = nullptr;
        g_cancellable_cancel(ref->cancellable);
        g_subprocess_send_signal(ref->process, SIGTERM);
        if (wait) g_subprocess_wait(ref->process, nullptr, nullptr);
    }

    void clearTimers() {
        if (probeSource) g_source_remove(probeSource);
        if (patienceSource) g_source_remove(patienceSource);
        probeSource = patienceSource = 0;
    }

    const std::string name;
    const std::uint16_t port;
    const std::chrono::milliseconds patience;
    std::string helperPath;
    HelperRef helper;
    bool starting = false;
    std::vector<std::function<void()>> waiting;
    guint probeSource = 0;
    guint patienceSource = 0;
};

LoopbackServiceLauncher::LoopbackServiceLauncher(std::string name, std::uint16_t port,
                                                 std::chrono::milliseconds startPatience)
    : impl_(std::make_unique<Impl>(std::move(name), port, startPatience)) {}

LoopbackServiceLauncher::~LoopbackServiceLauncher() = default;

void LoopbackServiceLauncher::whenListening(const std::string& helper, std::function<void()> then) {
    impl_->whenListening(helper, std::move(then));
}

bool LoopbackServiceLauncher::isListening() const { return impl_->isListening(); }

int LoopbackServiceLauncher::helperProcessId() const {
    if (!impl_->helper) return 0;
    const char* id = g_subprocess_get_identifier(impl_->helper->process);
    return id ? std::atoi(id) : 0;
}

void LoopbackServiceLauncher::stop() {
    impl_->terminateHelper(true);
    if (impl_->starting) impl_->finish(std::nullopt);
}

}  // namespace platform
