/*
 * Makes the path full first, so relative and absolute spellings meet, then upper-cases it in place
 * on Windows.
 */
#include "SameFileKey.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include "FileAccess.h"

namespace zandrel {

std::u16string SameFileKey(std::u16string_view path) {
    std::u16string key = FullPath(path);
#ifdef _WIN32
    ::CharUpperBuffW(reinterpret_cast<wchar_t*>(key.data()), DWORD(key.size()));
#endif
    return key;
}

}  // namespace zandrel
