// SPDX-License-Identifier: Apache-2.0
#pragma once
// A file under /proc of a process that may end while it is read: reading then
// fails with ESRCH, which std::ifstream's iterators throw on.

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace platform::testing {

// The file's text, or what could be read of it before the process went.
inline std::string procFileText(const std::string& path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
    ::close(fd);
    return text;
}

}  // namespace platform::testing
