// SPDX-License-Identifier: Apache-2.0
#pragma once
// SnapshotDriver: the "--snapshot FILE" harness. Once the window's first frame
// is on screen and, on a web tab, the first page load has settled, it writes a
// PNG of the window and quits with status 0 (1, with one line on standard
// error, when the PNG cannot be written).
//
// A load has settled when it failed, or when it finished, the bridge script it
// triggered has been evaluated, the page has rendered the reading (two of its
// animation frames have passed) and a frame of the page drawn after that has
// reached the window; the picture is then taken after one more frame of the
// window. The page-load timeout bounds the wait. The picture has the window's
// scale factor. The driver stands outside the screen controller: it
// only watches the window and the web view inside it.

#include "platform/web_view.h"
#include "platform/window.h"

#include <memory>
#include <string>

class SnapshotDriver : public std::enable_shared_from_this<SnapshotDriver> {
public:
    // Call right after the window has been made visible, before the main loop runs again.
    static std::shared_ptr<SnapshotDriver> start(platform::Window& window, std::string path);

    SnapshotDriver(platform::Window& window, std::string path);

private:
    void watchPageLoad();
    void pageFinished(platform::WebView& web);
    // Takes the picture after the next frame once the first frame is on screen
    // and the page has settled, or once the patience has run out.
    void snapshotWhenReady();
    void writeAndQuit();

    platform::Window& window_;
    std::string path_;
    bool firstFramePresented_ = false;
    bool pageSettled_ = true;
    bool awaitingScript_ = false;
    bool patienceOver_ = false;
    bool writing_ = false;
};
