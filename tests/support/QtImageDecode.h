#pragma once

#include "Codec.h"
#include "Pam.h"

namespace zandrel::test {

// Decodes encoded picture bytes with Qt's image readers (an independent decoder for the
// encoder round trips), expanded to non-premultiplied RGBA at 16 bits per channel.
// The result is empty (0x0) when Qt cannot read the bytes.
Rgba16Image DecodeWithQt(const Bytes& bytes, const char* format);

}  // namespace zandrel::test
