// SPDX-License-Identifier: Apache-2.0
#pragma once
// A helper program that serves on a loopback TCP port: used when something
// else already listens there, started when nothing does, and ended with the app.
//
// A helper started here is known through its child watch, the address line
// it prints on standard output once it listens, and its answer to an HTTP
// request, not through connects: the kernel completes a connect from the
// listen queue even when the helper is stopped or hung. One that ends, does
// not answer in time, or fails a load, is ended and started again; only a
// helper started here is ever signalled. It gets SIGTERM when the launcher goes and, through the
// parent-death signal, SIGKILL when the app dies without cleaning up.
//
// What goes wrong with the helper is logged with platform::logDiagnostic, so
// it stays off standard error unless the diagnostics domain is asked for.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

class LoopbackServiceLauncher {
public:
    // `name` says what the helper is in diagnostics, e.g. "studio server".
    LoopbackServiceLauncher(std::string name, std::uint16_t port);
    ~LoopbackServiceLauncher();
    LoopbackServiceLauncher(const LoopbackServiceLauncher&) = delete;
    LoopbackServiceLauncher& operator=(const LoopbackServiceLauncher&) = delete;

    // How much a request checks before it goes out.
    enum class Check {
        // Nothing: what served the last request serves this one (a move within the shown page).
        Trust,
        // A server the app did not start is probed with one connect. The helper
        // started here is asked with one HTTP request, which the request waits
        // for: one that has not answered within 2 s (stopped, hung) or refuses
        // the connection is ended and replaced, and the request goes to the new one.
        Probe,
        // The same, for a reload after the web process ended.
        Recheck,
    };

    // Runs `then` once, when the port is served or starting the helper has failed:
    // - before returning, when the port is served as far as `check` can tell
    //   without asking, or when `helper` (the program, run without arguments)
    //   is empty or cannot be spawned;
    // - otherwise from the main loop, once the helper started here has
    //   answered, or a new one has printed its address, exited or run out of
    //   `patience` (it is then ended). Requests made meanwhile wait as well and
    //   run in the order they were made.
    void whenListening(const std::string& helper, Check check, std::chrono::milliseconds patience,
                       std::function<void()> then);

    // A load from the port failed or timed out. A helper started here that had
    // announced itself is taken to be hung and is ended now (SIGKILL: a stopped
    // or hung one cannot act on SIGTERM); the next request starts another. A
    // server of someone else is probed again by the next request.
    void loadFailed();

    // Whether 127.0.0.1:port accepts a connection now; on loopback this answers at once.
    bool isListening() const;
    // The process id of the helper started here while it runs, else 0.
    int helperProcessId() const;
    // Terminates the helper started here, if any, and waits until it has exited.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
