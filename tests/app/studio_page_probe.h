// SPDX-License-Identifier: Apache-2.0
#pragma once
// What the studio page shown in a web view holds, and the end of the web
// processes under it; shared by the studio tests and the helper benchmark.

#include "platform/web_view.h"
#include "tests/platform/web_processes.h"
#include "tests/support/testing.h"

#include <csignal>
#include <chrono>
#include <optional>
#include <string>

// The tuple the studio page holds, as the page reports it; nothing until it has one.
inline std::optional<std::string> studioPageTuple(platform::WebView& web) {
    std::optional<std::optional<std::string>> text;
    web.evaluateJavaScriptForText(
        "(() => { const s = window.__halvaneStudio;"
        " return s && s.received > 0 ? JSON.stringify(s.lastTuple) : ''; })()",
        [&text](std::optional<std::string> t) { text = std::move(t); });
    if (!platform::testing::runUntil([&] { return text.has_value(); }, std::chrono::seconds(5)) || !*text ||
        (*text)->empty())
        return std::nullopt;
    return **text;
}

// Kills every web process this process has started; returns how many.
inline int killWebProcesses() {
    int killed = 0;
    for (const auto& process : web_processes::descendants())
        if (process.name == "WebKitWebProcess" && ::kill(process.pid, SIGKILL) == 0) ++killed;
    return killed;
}
