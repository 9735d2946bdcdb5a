// SPDX-License-Identifier: Apache-2.0
#pragma once
// The studio server the web pane loads from: used as it is when something
// listens on the loopback port, otherwise started by the app and ended with it.

#include "platform/loopback_service.h"
#include "platform/web_view.h"

#include <memory>
#include <string>

// The one launcher of the studio server, alive until the process ends.
platform::LoopbackServiceLauncher& studioServerLauncher();

// Every load of the web pane goes out through here once the studio server
// serves, or could not be started; `check` says how much is checked first.
// The request is dropped when the web view is gone by then.
void loadFromStudioServer(const std::weak_ptr<platform::WebView>& webView, const platform::URLRequest& request,
                          platform::LoopbackServiceLauncher::Check check);

// The studio server program to start, first found of:
// - $HALVANE_POCKET_CELL_STUDIO when set (empty: none), so tests can name a
//   helper that is missing or broken;
// - the installed helper, at its place relative to the installed app;
// - the build tree's helper, when the app itself runs from the build tree.
// Empty when none is found.
std::string studioServerProgram();
