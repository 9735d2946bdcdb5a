// SPDX-License-Identifier: Apache-2.0
#pragma once
// Sends this process's standard error to a file while alive, so a test can
// wait for a line to appear and then compare all that was written.

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

class CapturedStderr {
public:
    CapturedStderr() {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        file_ = std::tmpfile();
        dup2(fileno(file_), STDERR_FILENO);
    }
    ~CapturedStderr() {
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        std::fclose(file_);
    }
    std::string text() const {
        std::fflush(stderr);
        std::ifstream in("/proc/self/fd/" + std::to_string(fileno(file_)));
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

private:
    int saved_ = -1;
    std::FILE* file_ = nullptr;
};
