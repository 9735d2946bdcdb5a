// SPDX-License-Identifier: Apache-2.0
#pragma once
// Process arguments, files, JSON and console output.

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Invalid UTF-8 sequences become U+FFFD.
std::string repairUtf8(std::string_view bytes);

// Records the process's arguments, repaired to UTF-8. applicationMain() calls it.
void setProcessArguments(int argc, const char* const* argv);
void setProcessArguments(std::vector<std::string> arguments);
// Element 0 is the program path.
const std::vector<std::string>& processArguments();

// The running program's own file with links resolved; empty when unknown.
std::string executablePath();

// TMPDIR when set and non-empty, else /tmp.
std::string temporaryDirectory();
// Joins with exactly one "/" between the parts.
std::string appendingPathComponent(std::string_view directory, std::string_view component);

// Replaces the file in one step: a reader sees the old or the new content, never
// a torn one. A symlink at the path is replaced, not followed. No temporary file
// is left behind on failure. The content and then the folder that names it are
// synced, so the new file survives a power cut once this returns true. Returns
// false and sets *error on failure.
bool writeStringAtomically(const std::string& path, std::string_view utf8Text, std::string* error = nullptr);

// Removes what writes to path that were cut short (a kill between the temporary
// file and its rename) left behind: the files beside it named like the
// temporary files writeStringAtomically makes ("<name>.XXXXXX", six letters or
// digits), and only regular files of this user, unchanged for at least
// `settled` so that another process's write in progress is left alone. A link
// of that name is neither followed nor removed. Returns how many it removed.
std::size_t removeStaleTemporaries(const std::string& path, std::chrono::seconds settled = std::chrono::seconds(10));

// Pretty-printed JSON with keys sorted at every level; none when the value
// cannot be serialised (for example a text that is not UTF-8).
std::optional<std::string> prettySortedJson(const nlohmann::json& value);

// One line on standard output, flushed at once.
void printLine(std::string_view line);

}  // namespace platform
