// SPDX-License-Identifier: Apache-2.0
// The HTTP question to a loopback server over GIO's asynchronous sockets.

#include "platform/loopback_question.h"

#include <gio/gio.h>

#include <string_view>

namespace platform {

// Each async step holds a reference, so a step that completes after the
// question has gone finds `done` empty and stops.
struct LoopbackQuestion::State {
    ~State() {
        g_object_unref(cancellable);
        if (connection) g_object_unref(connection);
    }

    // Runs done once; everything still in flight is cancelled first.
    void settle(bool answered, const std::string& failure) {
        // An empty done marks the question as settled or gone, so a deadline and a late answer
        // cannot both report.
        if (!done) return;
        // Moved to a local first, because done may destroy the question: the destructor then
        // clears the member, not the function that is running. The caller's own reference keeps
        // this State alive meanwhile.
        const Done then = std::move(done);
        done = nullptr;
        cancel();
        then(answered, failure);
    }

    void cancel() {
        g_cancellable_cancel(cancellable);
        // Removing the source also runs its destroy callback, which frees the Deadline and the
        // reference it holds.
        if (deadlineSource) g_source_remove(deadlineSource);
        deadlineSource = 0;
    }

    Done done;
    GCancellable* cancellable = g_cancellable_new();
    GSocketConnection* connection = nullptr;
    // Kept here because the asynchronous write reads from this buffer until it finishes.
    std::string request;
    // "HTTP/", the start of any status line.
    char answer[5] = {};
    gsize received = 0;
    guint deadlineSource = 0;
};

namespace {

using StateRef = std::shared_ptr<LoopbackQuestion::State>;

// Carries a reference through a gpointer; each hold() is paired with one take(), which frees the
// heap copy.
gpointer hold(const StateRef& state) { return new StateRef(state); }
StateRef take(gpointer data) { return *std::unique_ptr<StateRef>(static_cast<StateRef*>(data)); }

void readAnswer(const StateRef& state);

void answerRead(GObject* stream, GAsyncResult* result, gpointer data) {
    const StateRef state = take(data);
    const gssize read = g_input_stream_read_finish(G_INPUT_STREAM(stream), result, nullptr);
    // A cancelled read still completes here, with -1; without this check it would go on to the
    // failure below.
    if (!state->done) return;
    // 0 is the end of the stream, negative an error.
    if (read <= 0) return state->settle(false, "closed the connection without an answer");
    state->received += static_cast<gsize>(read);
    // A read may bring fewer bytes than asked: after "HT" received is 2, and the next read asks
    // for the other 3.
    if (state->received < sizeof state->answer) return readAnswer(state);
    const bool http = std::string_view(state->answer, sizeof state->answer) == "HTTP/";
    // The text goes along even on success; it counts only when http is false.
    state->settle(http, "answered with something other than HTTP");
}

void readAnswer(const StateRef& state) {
    g_input_stream_read_async(g_io_stream_get_input_stream(G_IO_STREAM(state->connection)),
                              state->answer + state->received, sizeof state->answer - state->received,
                              G_PRIORITY_DEFAULT, state->cancellable, &answerRead, hold(state));
}

void requestSent(GObject* stream, GAsyncResult* result, gpointer data) {
    const StateRef state = take(data);
    const bool sent = g_output_stream_write_all_finish(G_OUTPUT_STREAM(stream), result, nullptr, nullptr);
    if (!state->done) return;
    if (!sent) return state->settle(false, "closed the connection");
    readAnswer(state);
}

void connected(GObject* client, GAsyncResult* result, gpointer data) {
    const StateRef state = take(data);
    // Stored before the check, so that ~State releases a connection that completed too late.
    state->connection = g_socket_client_connect_finish(G_SOCKET_CLIENT(client), result, nullptr);
    if (!state->done) return;
    if (!state->connection) return state->settle(false, "refused the connection");
    g_output_stream_write_all_async(g_io_stream_get_output_stream(G_IO_STREAM(state->connection)),
                                    state->request.data(), state->request.size(), G_PRIORITY_DEFAULT,
                                    state->cancellable, &requestSent, hold(state));
}

}  // namespace

LoopbackQuestion::LoopbackQuestion(std::uint16_t port, std::chrono::milliseconds deadline, Done done)
    : state_(std::make_shared<State>()) {
    state_->done = std::move(done);
    state_->request = "HEAD / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n\r\n";
    const std::string silence = "did not answer within " + std::to_string(deadline.count()) + " ms";
    struct Deadline {
        StateRef state;
        std::string failure;
    };
    // One timer spans connecting, sending and reading; it is not restarted between steps.
    state_->deadlineSource = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(deadline.count()),
        +[](gpointer data) -> gboolean {
            auto* passed = static_cast<Deadline*>(data);
            const StateRef state = passed->state;
            // This source ends by its return value, so the id is cleared before settle() reaches
            // cancel(), which would remove it again.
            state->deadlineSource = 0;
            state->settle(false, passed->failure);
            return G_SOURCE_REMOVE;
        },
        new Deadline{state_, silence}, +[](gpointer data) { delete static_cast<Deadline*>(data); });

    GSocketClient* client = g_socket_client_new();
    // Loopback only: no proxy resolver, which would read the desktop's settings.
    g_socket_client_set_enable_proxy(client, FALSE);
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* address = g_inet_socket_address_new(loopback, port);
    // The pending connect keeps its own references to the client and the address, so both can be
    // released below.
    g_socket_client_connect_async(client, G_SOCKET_CONNECTABLE(address), state_->cancellable, &connected,
                                  hold(state_));
    g_object_unref(address);
    g_object_unref(loopback);
    g_object_unref(client);
}

LoopbackQuestion::~LoopbackQuestion() {
    // Emptied before cancelling: the cancelled steps complete later from the main loop, find it
    // empty and report nothing.
    state_->done = nullptr;
    state_->cancel();
}

}  // namespace platform
