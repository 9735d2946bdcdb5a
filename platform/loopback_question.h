// SPDX-License-Identifier: Apache-2.0
#pragma once
// Whether the server on a loopback port answers HTTP now: one HEAD request with
// a deadline, on the main loop. A connect alone cannot tell: the kernel
// completes it from the listen queue even when the server is stopped or hung.
// For the loopback helper launcher; never included above platform/.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

class LoopbackQuestion {
public:
    // answered: an answer of any status came in time. failure: otherwise, why
    // ("did not answer within 2000 ms", "refused the connection", ...).
    using Done = std::function<void(bool answered, const std::string& failure)>;

    // Asks at once; done runs once, from the main loop, unless the question is
    // gone by then. It may destroy the question.
    LoopbackQuestion(std::uint16_t port, std::chrono::milliseconds deadline, Done done);
    // Cancels what is still in flight.
    ~LoopbackQuestion();
    LoopbackQuestion(const LoopbackQuestion&) = delete;
    LoopbackQuestion& operator=(const LoopbackQuestion&) = delete;

    // What the asynchronous steps share; defined with them.
    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace platform
