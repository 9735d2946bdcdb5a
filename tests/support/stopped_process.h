// SPDX-License-Identifier: Apache-2.0
#pragma once
// Stopping a process for a test as a hang would, for good: kill(SIGSTOP)
// returns before the process has stopped, and a thread of it that runs
// meanwhile (one a connection has just woken, on a busy machine for
// milliseconds) still answers. A test that then expects no answer must wait
// until every thread has stopped.

#include "tests/support/proc_file.h"
#include "tests/support/testing.h"

#include <dirent.h>
#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <string>

namespace platform::testing {

// Whether every thread of the process is stopped ('T' in /proc/pid/task/*/stat).
inline bool allThreadsStopped(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir) return false;
    bool any = false;
    bool stopped = true;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const std::string stat = procFileText(tasks + "/" + entry->d_name + "/stat");
        // The command name may hold spaces and parentheses: the state follows the last ')'.
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos || close + 2 >= stat.size()) continue;
        any = true;
        stopped = stopped && stat[close + 2] == 'T';
    }
    closedir(dir);
    return any && stopped;
}

// Sends SIGSTOP and returns once every thread has stopped; false when it could not be sent or did not take.
inline bool stopProcess(pid_t pid) {
    if (::kill(pid, SIGSTOP) != 0) return false;
    return runUntil([pid] { return allThreadsStopped(pid); }, std::chrono::seconds(30));
}

}  // namespace platform::testing
