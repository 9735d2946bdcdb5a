#pragma once
// SnapshotDriver: the "--snapshot FILE" harness. Once the window's first frame
// is on screen and, on a web tab, the first page load has settled, it writes a
// PNG of the window and quits with status 0 (1, with one line on standard
// error, when the PNG cannot be written).
//
// A load has settled when it failed, when it finished and the bridge script it
// triggered has been evaluated, or when it has run for ten seconds. It stands
// outside the screen controller: it only watches the window and its web view.

#include "platform/window.h"

#include <memory>
#include <string>

namespace platform {
class WebView;
}

class SnapshotDriver : public std::enable_shared_from_this<SnapshotDriver> {
public:
    // Call after the window has been made visible, before the main loop runs again.
    static std::shared_ptr<SnapshotDriver> start(platform::Window& window, std::string path);

    SnapshotDriver(platform::Window& window, std::string path);

private:
    void watch();
    void settle();
    void writeWhenReady();

    platform::Window& window_;
    std::string path_;
    bool frameDrawn_ = false;
    bool pageSettled_ = true;
    bool awaitingScript_ = false;
    bool written_ = false;
};
