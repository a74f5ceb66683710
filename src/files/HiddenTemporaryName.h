#pragma once

#include <string>

namespace zandrel {

// The folder part of a POSIX path: "." for a bare name, "/" for a file at the root.
std::string FolderOf(const std::string& path);

// A random name ".~zandrel-<16 hex digits>.tmp" in the folder of target, for a file that
// waits there until it replaces target.
std::string HiddenTemporaryNameBeside(const std::string& target);

}  // namespace zandrel
