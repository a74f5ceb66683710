#pragma once

#include <string>
#include <string_view>

namespace zandrel {

// The key under which two paths name the same file: the full path, and on Windows, whose file
// names ignore case, the full path in capitals ("out\\Cat.png" and "OUT\\cat.png" are one file
// there).
std::u16string SameFileKey(std::u16string_view path);

}  // namespace zandrel
