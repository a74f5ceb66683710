#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zandrel {

// Notes on how a picture was decoded that do not change the outcome, such as a fast reader
// that handed a file to the slower general one. Kept per thread, so that a run converting
// several files at once can tell whose note is whose. Off unless switched on; a debug build
// writes every note that is not kept to standard error as it is made.
void KeepDecodeNotes(bool keep);

void NoteDecode(std::string_view note);

// The notes this thread made since it last took them, oldest first.
std::vector<std::string> TakeDecodeNotes();

}  // namespace zandrel
