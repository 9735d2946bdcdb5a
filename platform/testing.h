#pragma once
// Helpers for tests and harnesses that drive the platform layer on a real display.

#include <chrono>
#include <cstdint>
#include <functional>

namespace platform {
class Button;
class Window;
}

namespace platform::testing {

// Initialises GTK once for a test process.
void initialize();

// Runs the main loop until predicate() holds or the timeout passes; returns predicate().
bool runUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout);
// Runs pending main-loop work for about this long.
void runFor(std::chrono::milliseconds duration);
// Runs the main loop until the window has been laid out and drawn at least once more.
bool waitForFrame(Window& window, std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

// Taps the button through GTK's own click path.
void tap(Button& button);

struct Rgba8 {
    std::uint8_t r, g, b, a;
};
// Renders the window and reads one pixel, in window coordinates.
Rgba8 pixelAt(Window& window, int x, int y);

// Measures and allocates the window's content at the window's frame size now,
// without waiting for the frame clock (for benchmarks and layout checks).
void layoutNow(Window& window);

}  // namespace platform::testing
