#pragma once

#include <string>
#include <string_view>

namespace zandrel {

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);
// UTF-8 to UTF-16; an invalid byte becomes U+FFFD.
std::u16string FromUtf8(std::string_view text);

// A file name's bytes as the system holds them, to UTF-16 without loss: valid UTF-8 is
// decoded, and each byte that is not part of it (a GBK name from an archive made on
// Windows) becomes the lone surrogate U+DC80..U+DCFF, as Python's surrogateescape does.
// ToUtf8 shows such a byte as U+FFFD.
std::u16string FromFileName(std::string_view bytes);
// The bytes FromFileName was given back; every system call takes a name in this form.
std::string ToFileName(std::u16string_view name);

}  // namespace zandrel
