// SPDX-License-Identifier: Apache-2.0
// The loopback helper launcher over GSubprocess, its child watch and its output streams.

#include "platform/loopback_service.h"

#include "platform/diagnostics.h"
#include "platform/loopback_question.h"

#include <gio/gio.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <vector>

namespace platform {

namespace {

pid_t appProcessId = 0;

// How long the helper has to answer a question before it is taken to be stopped or hung.
constexpr std::chrono::milliseconds answerDeadline{2000};

// Runs in the child between fork and exec. The parent-death signal ends the
// helper even when the app is killed (it follows the spawning thread, which is
// the main thread, so it fires when the app ends); the check after it closes
// the window in which the app died before the signal was armed. SIGKILL, as a
// stopped helper would hold a SIGTERM unacted and keep the port; the helper
// has nothing to save.
void armParentDeathSignal(gpointer) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != appProcessId) _exit(127);
}

}  // namespace

struct LoopbackServiceLauncher::Impl {
    // One started helper. Async callbacks each hold a reference, so a callback that
    // arrives after the launcher has gone finds `owner` cleared and does nothing.
    struct HelperProcess {
        ~HelperProcess() {
            if (output) g_object_unref(output);
            if (errors) g_object_unref(errors);
            g_object_unref(cancellable);
            if (process) g_object_unref(process);
        }
        std::string id() const { return std::to_string(pid); }
        Impl* owner = nullptr;
        GSubprocess* process = nullptr;
        // Kept: GSubprocess forgets it once the process is reaped, before its exit watch runs.
        int pid = 0;
        GDataInputStream* output = nullptr;
        GDataInputStream* errors = nullptr;
        GCancellable* cancellable = g_cancellable_new();
        // It printed its address line: it listens.
        bool announced = false;
        bool exited = false;
        bool errorsEnded = false;
        std::string firstErrorLine;
    };

    using HelperRef = std::shared_ptr<HelperProcess>;

    Impl(std::string name, std::uint16_t port)
        : name(std::move(name)), port(port), address("http://127.0.0.1:" + std::to_string(port)) {}

    ~Impl() {
        clearTimer();
        asking.reset();
        for (const HelperRef& ref : {helper, ending}) {
            if (!ref) continue;
            ref->owner = nullptr;
            g_cancellable_cancel(ref->cancellable);
            terminate(*ref);
        }
    }

    bool isListening() const {
        GSocket* socket = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
        if (!socket) return false;
        // Only a listener with a full backlog can make a loopback connect wait.
        g_socket_set_timeout(socket, 1);
        GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
        GSocketAddress* socketAddress = g_inet_socket_address_new(loopback, port);
        const bool connected = g_socket_connect(socket, socketAddress, nullptr, nullptr);
        g_socket_close(socket, nullptr);
        g_object_unref(socketAddress);
        g_object_unref(loopback);
        g_object_unref(socket);
        return connected;
    }

    void whenListening(const std::string& path, Check check, std::chrono::milliseconds patience,
                       std::function<void()> then) {
        // A request never overtakes one made before it.
        if (starting || asking) {
            waiting.push_back(std::move(then));
            return;
        }
        if (helper) {
            // Announced, as no start is running. It may be stopped or hung,
            // which neither a connect nor its child watch tells: it is asked,
            // and the request waits for the answer, so a stopped helper never
            // holds a request that its replacement would have to serve again.
            helperPath = path;
            if (check == Check::Trust) {
                then();
                return;
            }
            waiting.push_back(std::move(then));
            askHelper(patience);
            return;
        }
        if (!ending) {
            if (externalServer && check == Check::Trust) {
                then();
                return;
            }
            if (isListening()) {
                externalServer = true;
                then();
                return;
            }
        }
        helperPath = path;
        waiting.push_back(std::move(then));
        startHelper(patience);
    }

    // Starts the helper; the waiting requests go out once it has announced itself.
    void startHelper(std::chrono::milliseconds patience) {
        externalServer = false;
        starting = true;
        patienceMs = static_cast<guint>(std::max<std::chrono::milliseconds::rep>(patience.count(), 0));
        patienceSource = g_timeout_add(patienceMs, &Impl::patienceRanOut, this);
        // A helper just ended still holds the port until it has exited; its exit starts the next.
        if (!ending) launch();
    }

    // Asks the helper started here whether it answers; the requests wait for the answer.
    void askHelper(std::chrono::milliseconds patience) {
        asking = std::make_unique<LoopbackQuestion>(
            port, answerDeadline,
            [this, patience](bool alive, const std::string& failure) { answered(alive, failure, patience); });
    }

    void answered(bool alive, const std::string& failure, std::chrono::milliseconds patience) {
        asking.reset();
        if (alive) {
            runWaiting();
            return;
        }
        // Gone already when its child watch or a failed load has said so meanwhile.
        if (helper) {
            logDiagnostic(name + " (process " + helper->id() + ") " + failure + "; ended and started again");
            abandonHelper();
        }
        startHelper(patience);
    }

    void loadFailed() {
        externalServer = false;
        if (!helper || !helper->announced) return;
        logDiagnostic(name + " (process " + helper->id() +
                      ") listens but a load from it failed or timed out; ended, to start again at the next load");
        abandonHelper();
    }

    void launch() {
        if (std::optional<std::string> failure = spawn()) finish(failure);
    }

    // Returns the reason when the helper could not be spawned.
    std::optional<std::string> spawn() {
        if (helperPath.empty()) return std::string("not found");
        appProcessId = getpid();
        GSubprocessLauncher* launcher = g_subprocess_launcher_new(
            GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE));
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
        // Null when the helper has already exited and been reaped.
        const char* pid = g_subprocess_get_identifier(process);
        helper->pid = pid ? std::atoi(pid) : 0;
        helper->output = g_data_input_stream_new(g_subprocess_get_stdout_pipe(process));
        helper->errors = g_data_input_stream_new(g_subprocess_get_stderr_pipe(process));
        // The exit watch is never cancelled: an ended helper's exit is what frees the port.
        g_subprocess_wait_async(process, nullptr, &Impl::exited, new HelperRef(helper));
        readLine(helper, helper->output, &Impl::outputLineRead);
        readLine(helper, helper->errors, &Impl::errorLineRead);
        return std::nullopt;
    }

    static void readLine(const HelperRef& ref, GDataInputStream* stream, GAsyncReadyCallback done) {
        g_data_input_stream_read_line_async(stream, G_PRIORITY_DEFAULT, ref->cancellable, done, new HelperRef(ref));
    }

    static HelperRef take(gpointer data) { return *std::unique_ptr<HelperRef>(static_cast<HelperRef*>(data)); }

    static std::optional<std::string> finishLine(GObject* stream, GAsyncResult* result) {
        char* line = g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(stream), result, nullptr, nullptr);
        if (!line) return std::nullopt;
        std::string text = line;
        g_free(line);
        return text;
    }

    // Standard output: the first line is the address the helper listens on.
    static void outputLineRead(GObject* stream, GAsyncResult* result, gpointer data) {
        const HelperRef ref = take(data);
        const std::optional<std::string> line = finishLine(stream, result);
        // At the end of the stream the exit watch tells the rest.
        if (!line || !ref->owner) return;
        Impl& self = *ref->owner;
        if (!ref->announced && ref == self.helper) {
            ref->announced = true;
            self.announced(*line);
        } else {
            logDiagnostic(self.name + ": " + *line);
        }
        readLine(ref, ref->output, &Impl::outputLineRead);
    }

    void announced(const std::string& line) {
        if (!starting) return;
        if (line == address || line == address + "/") {
            finish(std::nullopt);
            return;
        }
        abandonHelper();
        finish("announced \"" + line + "\", not " + address);
    }

    // Standard error: its first line explains a failed start; every line is a diagnostic.
    static void errorLineRead(GObject* stream, GAsyncResult* result, gpointer data) {
        const HelperRef ref = take(data);
        const std::optional<std::string> line = finishLine(stream, result);
        if (!ref->owner) return;
        Impl& self = *ref->owner;
        if (!line) {
            ref->errorsEnded = true;
            if (ref->exited && ref == self.helper) self.helperEnded();
            return;
        }
        if (ref->firstErrorLine.empty()) ref->firstErrorLine = *line;
        logDiagnostic(self.name + ": " + *line);
        readLine(ref, ref->errors, &Impl::errorLineRead);
    }

    static void exited(GObject* process, GAsyncResult* result, gpointer data) {
        const HelperRef ref = take(data);
        g_subprocess_wait_finish(G_SUBPROCESS(process), result, nullptr);
        if (!ref->owner) return;
        Impl& self = *ref->owner;
        ref->exited = true;
        if (ref == self.ending) {
            self.ending.reset();
            if (self.starting) self.launch();
            return;
        }
        if (ref != self.helper) return;
        // A helper that fails to start says why on standard error: wait for the last of it.
        if (self.starting && !ref->errorsEnded) return;
        self.helperEnded();
    }

    void helperEnded() {
        const HelperRef ref = std::move(helper);
        GSubprocess* process = ref->process;
        std::string how = g_subprocess_get_if_signaled(process)
                              ? "ended by signal " + std::to_string(g_subprocess_get_term_sig(process))
                              : "exited with status " + std::to_string(g_subprocess_get_exit_status(process));
        if (!starting) {
            logDiagnostic(name + " (process " + ref->id() + ") " + how + "; it starts again at the next load");
            return;
        }
        // Another app's helper may have taken the port first; that one serves as well.
        if (isListening()) {
            externalServer = true;
            finish(std::nullopt);
            return;
        }
        if (!ref->firstErrorLine.empty()) how += " (" + ref->firstErrorLine + ")";
        finish(how);
    }

    static gboolean patienceRanOut(gpointer data) {
        Impl& self = *static_cast<Impl*>(data);
        self.patienceSource = 0;
        self.abandonHelper();
        self.finish("did not announce its address within " + std::to_string(self.patienceMs) + " ms");
        return G_SOURCE_REMOVE;
    }

    // Runs the waiting requests; they may start loads that call back into us.
    void finish(const std::optional<std::string>& failure) {
        clearTimer();
        starting = false;
        if (failure)
            logDiagnostic(name + (helperPath.empty() ? "" : " " + helperPath) + " did not start: " + *failure);
        runWaiting();
    }

    // They may start loads that call back into us, and make new requests.
    void runWaiting() {
        std::vector<std::function<void()>> ready;
        ready.swap(waiting);
        for (auto& then : ready) then();
    }

    // Ends the helper at once and keeps it until it has exited, as it may hold the port till then.
    void abandonHelper() {
        if (!helper) return;
        g_subprocess_force_exit(helper->process);
        ending = std::move(helper);
    }

    // SIGTERM, and SIGCONT so that a stopped helper acts on it.
    static void terminate(HelperProcess& ref) {
        g_subprocess_send_signal(ref.process, SIGTERM);
        g_subprocess_send_signal(ref.process, SIGCONT);
    }

    void stop() {
        if (helper) terminate(*helper);
        for (const HelperRef& ref : {helper, ending}) {
            if (!ref) continue;
            g_subprocess_wait(ref->process, nullptr, nullptr);
            // Its exit watch may still be queued: it must find no launcher.
            ref->owner = nullptr;
            g_cancellable_cancel(ref->cancellable);
        }
        helper.reset();
        ending.reset();
        externalServer = false;
        // What waited for an answer or a start goes out now, to no server.
        asking.reset();
        if (starting || !waiting.empty()) finish(std::nullopt);
    }

    void clearTimer() {
        if (patienceSource) g_source_remove(patienceSource);
        patienceSource = 0;
    }

    const std::string name;
    const std::uint16_t port;
    // The line a helper that listens on the port prints.
    const std::string address;
    std::string helperPath;
    // The helper started here: announced unless a start is running.
    HelperRef helper;
    // A helper ended here that has not exited yet.
    HelperRef ending;
    // The last probe found a server the app did not start, and no load has failed since.
    bool externalServer = false;
    bool starting = false;
    // The question to the helper in flight, if any; requests wait while it is.
    std::unique_ptr<LoopbackQuestion> asking;
    std::vector<std::function<void()>> waiting;
    guint patienceMs = 0;
    guint patienceSource = 0;
};

LoopbackServiceLauncher::LoopbackServiceLauncher(std::string name, std::uint16_t port)
    : impl_(std::make_unique<Impl>(std::move(name), port)) {}

LoopbackServiceLauncher::~LoopbackServiceLauncher() = default;

void LoopbackServiceLauncher::whenListening(const std::string& helper, Check check,
                                            std::chrono::milliseconds patience, std::function<void()> then) {
    impl_->whenListening(helper, check, patience, std::move(then));
}

void LoopbackServiceLauncher::loadFailed() { impl_->loadFailed(); }

bool LoopbackServiceLauncher::isListening() const { return impl_->isListening(); }

int LoopbackServiceLauncher::helperProcessId() const {
    return impl_->helper ? impl_->helper->pid : 0;
}

void LoopbackServiceLauncher::stop() { impl_->stop(); }

}  // namespace platform
