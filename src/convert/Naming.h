#pragma once

#include <string>
#include <string_view>

namespace zandrel {

// Which characters end the folder part of a path. Windows: "\" and ":" (a drive prefix);
// Posix: "/" only. Host is the style of the system the program runs on.
enum class PathStyle { Windows, Posix, Host };

// The three components of a path: the folder part up to and including the last separator,
// the name part after it, and the extension from the name's last "." on.
std::u16string_view FolderPart(std::u16string_view path, PathStyle style = PathStyle::Host);
std::u16string_view NamePart(std::u16string_view path, PathStyle style = PathStyle::Host);
std::u16string_view ExtensionPart(std::u16string_view path, PathStyle style = PathStyle::Host);

// The folder followed by one separator ("\\" on Windows, "/" on Posix), unless it is empty or
// already ends in one.
std::u16string WithTrailingSeparator(std::u16string_view folder, PathStyle style = PathStyle::Host);

// The output folder followed by the source's name part.
std::u16string BuildTargetPath(std::u16string_view source, std::u16string_view folder,
                               PathStyle style = PathStyle::Host);

// The path with its extension replaced by the given one ("." added in front when missing).
// An empty extension leaves the path as it is.
std::u16string ReplaceExtension(std::u16string_view path, std::u16string_view extension,
                                PathStyle style = PathStyle::Host);

// Where a batch writes a source: the output folder, the source's own name, the new extension.
std::u16string DestinationPath(std::u16string_view source, std::u16string_view folder,
                               std::u16string_view extension, PathStyle style = PathStyle::Host);

// The path itself when it has at most limit UTF-16 code units; otherwise a form of it with
// "..." in place of a middle section, at most limit code units long.
std::u16string ShortenPathForDisplay(std::u16string_view path, int limit,
                                     PathStyle style = PathStyle::Host);

}  // namespace zandrel
