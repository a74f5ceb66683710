/*
 * Splits, joins and shortens paths purely as text, without asking the file system. FolderLength
 * gives the index where the folder part and the name part meet, so the two joined give the path
 * back. The parts are views into the caller's text, which must outlive them.
 */
#include "Naming.h"

#include <algorithm>

namespace zandrel {

namespace {

PathStyle Resolve(PathStyle style) {
    if (style != PathStyle::Host) return style;
#ifdef _WIN32
    return PathStyle::Windows;
#else
    return PathStyle::Posix;
#endif
}

// "C:a.bmp" splits into "C:" and "a.bmp" in the Windows style, but is all name in the Posix style.
std::u16string_view Separators(PathStyle style) {
    return Resolve(style) == PathStyle::Windows ? std::u16string_view(u"\\:")
                                                : std::u16string_view(u"/");
}

char16_t FolderSeparator(PathStyle style) {
    return Resolve(style) == PathStyle::Windows ? u'\\' : u'/';
}

// Index just past the last separator: the length of the folder part.
std::size_t FolderLength(std::u16string_view path, PathStyle style) {
    const std::size_t last = path.find_last_of(Separators(style));
    return last == std::u16string_view::npos ? 0 : last + 1;
}

std::u16string_view Head(std::u16string_view text, std::size_t count) {
    return text.substr(0, std::min(count, text.size()));
}

std::u16string_view Tail(std::u16string_view text, int count) {
    // Handled before the unsigned conversion below, where a negative count would turn huge and
    // select the whole text.
    if (count <= 0) return {};
    return text.substr(text.size() - std::min<std::size_t>(count, text.size()));
}

}  // namespace

std::u16string_view FolderPart(std::u16string_view path, PathStyle style) {
    return path.substr(0, FolderLength(path, style));
}

std::u16string_view NamePart(std::u16string_view path, PathStyle style) {
    return path.substr(FolderLength(path, style));
}

std::u16string_view ExtensionPart(std::u16string_view path, PathStyle style) {
    const std::u16string_view name = NamePart(path, style);
    // Only the name is searched, so the dot in "/a.b/c" starts no extension. A name such as ".png"
    // is all extension.
    const std::size_t dot = name.rfind(u'.');
    return dot == std::u16string_view::npos ? std::u16string_view() : name.substr(dot);
}

std::u16string WithTrailingSeparator(std::u16string_view folder, PathStyle style) {
    std::u16string result(folder);
    const char16_t separator = FolderSeparator(style);
    // Only the style's own folder separator counts here, so the Windows folder "C:" becomes "C:\".
    if (!result.empty() && result.back() != separator) result += separator;
    return result;
}

std::u16string BuildTargetPath(std::u16string_view source, std::u16string_view folder,
                               PathStyle style) {
    return WithTrailingSeparator(folder, style) += NamePart(source, style);
}

std::u16string ReplaceExtension(std::u16string_view path, std::u16string_view extension,
                                PathStyle style) {
    if (extension.empty()) return std::u16string(path);
    std::u16string result(path.substr(0, path.size() - ExtensionPart(path, style).size()));
    if (extension.front() != u'.') result += u'.';
    return result += extension;
}

std::u16string DestinationPath(std::u16string_view source, std::u16string_view folder,
                               std::u16string_view extension, PathStyle style) {
    // "/in/a.png" with folder "/out" and extension "bmp" becomes "/out/a.png", then "/out/a.bmp".
    return ReplaceExtension(BuildTargetPath(source, folder, style), extension, style);
}

std::u16string ShortenPathForDisplay(std::u16string_view path, int limit, PathStyle style) {
    if (path.size() <= std::size_t(std::max(limit, 0))) return std::u16string(path);
    const std::u16string_view folder = FolderPart(path, style);
    const std::u16string_view name = NamePart(path, style);
    std::u16string result;
    // Compared as signed numbers, since a limit below 6 makes the right side negative. With a
    // limit of 20, a name over 14 units keeps its last 14, after up to 3 units of the folder and
    // the dots, so its extension tends to stay visible.
    if (std::int64_t(name.size()) > std::int64_t(limit) - 6) {
        result = Head(folder, 3);
        result += u"...";
        result += Tail(name, limit - 6);
    } else {
        // The name has at most limit - 6 units here, so the subtraction leaves at least 2. With a
        // limit of 20, "/pictures/summer/a.png" keeps 20 - 5 - 4 = 11 units of its folder and
        // becomes "/pictures/s.../a.png", exactly 20 long.
        result = Head(folder, std::size_t(limit) - name.size() - 4);
        result += u"...";
        result += FolderSeparator(style);
        result += name;
    }
    return result;
}

}  // namespace zandrel
