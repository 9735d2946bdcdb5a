// SPDX-License-Identifier: Apache-2.0
#pragma once
// Helpers for tests and harnesses that drive the platform layer on a real display.

#include "platform/geometry.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {
class Button;
class View;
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

// The window's content rendered whole, row by row (empty when it cannot be).
struct Image {
    int width = 0;
    int height = 0;
    std::vector<Rgba8> pixels;
    const Rgba8& at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
Image renderImage(Window& window);

// Presses keys through the display server, as a keyboard would, into the
// window (xdotool key names: "Tab", "shift+Tab", "Return", "space", "Page_Down").
// Returns false when the keys could not be sent. The main loop delivers them.
bool pressKeys(Window& window, const std::vector<std::string>& keys);

// The view that has the keyboard focus, or null.
View* focusedView(Window& window);

// Moves the keyboard focus to the view, as a click on it would. False when it
// cannot take the focus.
bool grabFocus(View& view);

// Resizes the window through the display server, as a user dragging its edge
// would, and runs the main loop until its content has been laid out at that
// size or the timeout passes. Returns the content's size then.
Size resizeWindow(Window& window, int width, int height,
                  std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

// The smallest size the window accepts: its content's minimum.
Size minimumWindowSize(Window& window);

// Sets the desktop's text scaling (1 is 96 dpi), as a desktop's "Large Text"
// does through GtkSettings' gtk-xft-dpi.
void setTextScale(double scale);

// The GTK widgets under a view's widget, and the views they should stand for
// (a button's title label among them). GTK's own parts of a scrolled window (its
// scroll bars, the viewport and the content that holds the scroll view's
// subviews) are not counted; any other widget that stands for no view is.
struct WidgetCount {
    int widgets = 0;
    int views = 0;
};
WidgetCount countWidgets(View& root);

// The texts of the shown labels under a view's widget (button titles among
// them) that are not shown whole: cut with an ellipsis, a word split across
// two lines, or laid out larger than the label, or the label larger than the
// widget that holds it (which clips it).
std::vector<std::string> textsNotShownWhole(View& root);
// How many texts the last textsNotShownWhole() looked at.
int textsLookedAt();

// Measures and allocates the window's content at the window's frame size now,
// without waiting for the frame clock (for benchmarks and layout checks).
void layoutNow(Window& window);

}  // namespace platform::testing
