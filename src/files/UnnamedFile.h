#pragma once

#include <string>

namespace zandrel {

// Files without a name (Linux O_TMPFILE): a file written this way and given its name only once
// complete leaves nothing behind when the process is killed before that.

// Opens a new file without a name in the folder for writing, with the permission bits a
// created file gets (0666 less the umask). Returns -1 with errno set where the system or the
// file system does not offer such files, or the folder cannot take one.
int OpenUnnamedFileIn(const std::string& folder);

// Gives the unnamed file open as fd the name target, replacing a file of that name. Where one
// exists, the file is first linked to a unique hidden name in the same folder and renamed over
// it, since a link cannot replace. Returns 0, or the errno of the step that failed, leaving
// the folder as it was.
int NameUnnamedFile(int fd, const std::string& target);

}  // namespace zandrel
