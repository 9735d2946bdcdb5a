// SPDX-License-Identifier: Apache-2.0
#pragma once
// What the web engine runs on behalf of this test process, read from /proc:
// the processes descended from it and the libraries it has mapped.

#include "tests/support/proc_file.h"

#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace web_processes {

struct Process {
    pid_t pid;
    // The file name the process was started as ("WebKitWebProcess", "bwrap").
    std::string name;
};

inline std::string startedAs(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
    std::string first;
    std::getline(in, first, '\0');
    return first.substr(first.find_last_of('/') + 1);
}

// Every live process whose parent chain reaches this one.
inline std::vector<Process> descendants() {
    std::multimap<pid_t, pid_t> children;
    if (DIR* proc = opendir("/proc")) {
        while (dirent* entry = readdir(proc)) {
            const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
            if (pid <= 0) continue;
            const std::string stat = platform::testing::procFileText("/proc/" + std::to_string(pid) + "/stat");
            // The command name may hold spaces and parentheses: fields follow the last ')'.
            const std::size_t close = stat.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream fields(stat.substr(close + 1));
            char state = 0;
            pid_t parent = 0;
            fields >> state >> parent;
            if (state != 'Z') children.emplace(parent, pid);
        }
        closedir(proc);
    }
    std::vector<Process> found;
    std::vector<pid_t> open{getpid()};
    while (!open.empty()) {
        const pid_t parent = open.back();
        open.pop_back();
        auto [begin, end] = children.equal_range(parent);
        for (auto it = begin; it != end; ++it) {
            found.push_back({it->second, startedAs(it->second)});
            open.push_back(it->second);
        }
    }
    return found;
}

// The pid of a descendant started as name, or 0.
inline pid_t find(std::string_view name) {
    for (const Process& process : descendants())
        if (process.name == name) return process.pid;
    return 0;
}

inline std::string names(const std::vector<Process>& processes) {
    std::string text;
    for (const Process& process : processes) text += (text.empty() ? "" : ", ") + process.name;
    return text;
}

// Whether a mapped file's path contains fragment.
inline bool mapsLibrary(std::string_view fragment) {
    std::ifstream in("/proc/self/maps");
    for (std::string line; std::getline(in, line);)
        if (line.find(fragment) != std::string::npos) return true;
    return false;
}

}  // namespace web_processes
