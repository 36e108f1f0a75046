// What a program needs to set up another in its place: its own path, a
// small file read whole, the environment, the directory, and the exec.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kestrel {

/// The absolute path of the running program ("" when unknown).
std::string ownProgramPath();

/// A plain file of at most `limit` bytes, read whole in one read; nothing
/// when it is missing, unreadable, no plain file or larger.
std::optional<std::string> readSmallFile(const std::string& path, std::size_t limit);

/// An environment variable, or nothing when it is unset.
std::optional<std::string> environmentValue(const std::string& name);
/// Sets an environment variable for this process and what it starts.
void setEnvironmentValue(const std::string& name, const std::string& value);

/// Makes `path` the current directory: 0, or the errno.
int changeDirectory(const std::string& path);

/// Replaces this process with the program at `path` run with `arguments`
/// (the first is its name). Returns only when that failed: the errno.
int replaceProcess(const std::string& path, const std::vector<std::string>& arguments);

}  // namespace kestrel
