// SPDX-License-Identifier: Apache-2.0
// Process arguments, files, JSON and console output.

#include "platform/foundation.h"

#include <glib.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

std::vector<std::string>& storedArguments() {
    static std::vector<std::string> arguments;
    return arguments;
}

void appendReplacement(std::string& out) { out += "\xEF\xBF\xBD"; }

}  // namespace

// Decodes by the "maximal subpart" rule: each maximal prefix of a valid sequence
// that cannot be completed becomes one U+FFFD, and so does each stray byte.
std::string repairUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char lead = s[i];
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        int length = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        }
        if (length == 0) {
            appendReplacement(out);
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool complete = true;
        for (int k = 1; k < length; ++k, ++j) {
            const unsigned char lo = k == 1 ? low : 0x80, hi = k == 1 ? high : 0xBF;
            if (j >= n || s[j] < lo || s[j] > hi) {
                complete = false;
                break;
            }
        }
        if (complete) out.append(bytes.substr(i, length));
        else appendReplacement(out);
        i = j;
    }
    return out;
}

void setProcessArguments(int argc, const char* const* argv) {
    std::vector<std::string> arguments;
    for (int i = 0; argv && i < argc; ++i)
        if (argv[i]) arguments.emplace_back(argv[i]);
    setProcessArguments(std::move(arguments));
}

void setProcessArguments(std::vector<std::string> arguments) {
    for (auto& argument : arguments) argument = repairUtf8(argument);
    storedArguments() = std::move(arguments);
}

const std::vector<std::string>& processArguments() { return storedArguments(); }

std::string executablePath() {
    char* path = g_file_read_link("/proc/self/exe", nullptr);
    if (!path) return {};
    std::string result = path;
    g_free(path);
    return result;
}

std::string temporaryDirectory() {
    const char* tmpdir = std::getenv("TMPDIR");
    return tmpdir && *tmpdir ? std::string(tmpdir) : std::string("/tmp");
}

std::string appendingPathComponent(std::string_view directory, std::string_view component) {
    while (!component.empty() && component.front() == '/') component.remove_prefix(1);
    if (directory.empty()) return std::string(component);
    while (directory.size() > 1 && directory.back() == '/') directory.remove_suffix(1);
    std::string joined(directory);
    if (joined.back() != '/') joined += '/';
    joined += component;
    return joined;
}

bool writeStringAtomically(const std::string& path, std::string_view utf8Text, std::string* error) {
    auto fail = [error](const std::string& what, int code) {
        if (error) *error = what + ": " + std::strerror(code);
        return false;
    };
    // The temporary file sits in the target's directory, so the rename stays on
    // one file system and replaces the target (or a symlink there) in one step.
    std::string temporary = path + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) return fail("cannot create a temporary file next to " + path, errno);
    auto abandon = [&](const std::string& what) {
        const int code = errno;
        close(fd);
        unlink(temporary.c_str());
        return fail(what, code);
    };
    const char* data = utf8Text.data();
    size_t remaining = utf8Text.size();
    while (remaining > 0) {
        const ssize_t written = write(fd, data, remaining);
        if (written < 0) {
            if (errno == EINTR) continue;
            return abandon("cannot write " + temporary);
        }
        data += written;
        remaining -= static_cast<size_t>(written);
    }
    if (fchmod(fd, 0644) != 0) return abandon("cannot set the mode of " + temporary);
    if (fsync(fd) != 0) return abandon("cannot flush " + temporary);
    if (close(fd) != 0) {
        const int code = errno;
        unlink(temporary.c_str());
        return fail("cannot close " + temporary, code);
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        const int code = errno;
        unlink(temporary.c_str());
        return fail("cannot replace " + path, code);
    }
    // The new name lives in the folder's own data: sync it too, or a power cut
    // can bring back the old file (or none) despite the synced content.
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return fail("cannot open the folder of " + path, errno);
    if (fsync(folderFd) != 0) {
        const int code = errno;
        close(folderFd);
        return fail("cannot sync the folder of " + path, code);
    }
    close(folderFd);
    return true;
}

std::optional<std::string> prettySortedJson(const nlohmann::json& value) {
    // nlohmann::json keeps object members in a sorted map, so every level is sorted.
    try {
        return value.dump(2);
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

void printLine(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace platform
