// SPDX-License-Identifier: Apache-2.0
// Process arguments, files, JSON and console output.

#include "platform/foundation.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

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

// GLib 2.74, as strace shows, writes a temporary file beside the target, syncs
// it, renames it over the target (replacing a symlink there, not following it)
// and syncs the folder, so a power cut leaves the old file or the new one.
bool writeStringAtomically(const std::string& path, std::string_view utf8Text, std::string* error) {
    GError* failure = nullptr;
    const auto flags = static_cast<GFileSetContentsFlags>(G_FILE_SET_CONTENTS_CONSISTENT | G_FILE_SET_CONTENTS_DURABLE);
    if (g_file_set_contents_full(path.c_str(), utf8Text.data(), static_cast<gssize>(utf8Text.size()), flags, 0644,
                                 &failure))
        return true;
    if (error) *error = failure->message;
    g_error_free(failure);
    return false;
}

namespace {

// GLib's g_mkstemp() fills the six X of "<name>.XXXXXX" from these.
bool isTemporaryNameOf(std::string_view entry, std::string_view name) {
    constexpr std::string_view suffixLetters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    if (entry.size() != name.size() + 7 || entry.substr(0, name.size()) != name || entry[name.size()] != '.')
        return false;
    return entry.substr(name.size() + 1).find_first_not_of(suffixLetters) == std::string_view::npos;
}

}  // namespace

std::size_t removeStaleTemporaries(const std::string& path, std::chrono::seconds settled) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string_view name = slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    const int dirFd = ::dirfd(dir);
    const std::time_t now = std::time(nullptr);
    std::size_t removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (!isTemporaryNameOf(entry->d_name, name)) continue;
        struct stat info {};
        // Looked at without following a link, and unlinked by name: a link is
        // never followed, and unlinkat() removes an entry, never what it names.
        if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
            info.st_uid != ::geteuid() || now - info.st_mtime < settled.count())
            continue;
        if (::unlinkat(dirFd, entry->d_name, 0) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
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
