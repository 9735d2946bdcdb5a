// SPDX-License-Identifier: Apache-2.0
#pragma once
// A helper program that serves on a loopback TCP port: used when something
// already listens there, started when nothing does, and ended with the app.
//
// A helper started here gets SIGTERM when the launcher goes and, through the
// parent-death signal, also when the app dies without cleaning up. It is not
// restarted behind the caller's back: the next request that finds the port
// closed starts it again.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class LoopbackServiceLauncher {
public:
    // `name` says what the helper is in the one line written to standard error
    // when it cannot start, e.g. "studio server".
    LoopbackServiceLauncher(std::string name, std::uint16_t port, std::chrono::milliseconds startPatience);
    ~LoopbackServiceLauncher();
    LoopbackServiceLauncher(const LoopbackServiceLauncher&) = delete;
    LoopbackServiceLauncher& operator=(const LoopbackServiceLauncher&) = delete;

    // Runs `then` once the port is served or starting the helper has failed:
    // - before returning, when something already listens on the port;
    // - before returning, with one line on standard error, when `helper` is
    //   empty (not found) or cannot be spawned;
    // - otherwise from the main loop, once the helper listens, or with one line
    //   on standard error once it has exited or the patience has run out (the
    //   helper is then terminated). Requests made meanwhile wait for the same
    //   start and run in the order they were made.
    // `helper` is the program to run, without arguments.
    void whenListening(const std::string& helper, std::function<void()> then);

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
