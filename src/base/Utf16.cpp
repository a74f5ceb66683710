#include "Utf16.h"

namespace zandrel {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | c >> 6);
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | c >> 12);
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | c >> 18);
        out += char(0x80 | (c >> 12 & 0x3F));
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

void AppendUtf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out += char16_t(c);
    } else {
        c -= 0x10000;
        out += char16_t(0xD800 | c >> 10);
        out += char16_t(0xDC00 | (c & 0x3FF));
    }
}

bool IsHigh(char16_t c) {
    return c >= 0xD800 && c < 0xDC00;
}
bool IsLow(char16_t c) {
    return c >= 0xDC00 && c < 0xE000;
}

// Length of the UTF-8 sequence that lead byte starts, or 0 when it starts none.
int SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead < 0xE0) return 2;
    if (lead >= 0xE0 && lead < 0xF0) return 3;
    if (lead >= 0xF0 && lead < 0xF5) return 4;
    return 0;
}

// A byte that is not part of valid UTF-8, kept as a lone surrogate.
bool IsEscapedByte(char16_t c) {
    return c >= 0xDC80 && c < 0xDD00;
}

enum class LoneSurrogates { kReplace, kUnescape };

std::string Encode(std::u16string_view text, LoneSurrogates lone) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (IsHigh(c) && i + 1 < text.size() && IsLow(text[i + 1])) {
            AppendUtf8(out, 0x10000 + ((char32_t(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (lone == LoneSurrogates::kUnescape && IsEscapedByte(c)) {
            out += char(c & 0xFF);
        } else {
            AppendUtf8(out, IsHigh(c) || IsLow(c) ? kReplacement : char32_t(c));
        }
    }
    return out;
}

enum class InvalidBytes { kReplace, kEscape };

std::u16string Decode(std::string_view text, InvalidBytes invalid) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = text[i];
        const int length = SequenceLength(lead);
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        bool valid = length > 0 && i + length <= text.size();
        for (int k = 1; valid && k < length; ++k) {
            const unsigned char next = text[i + k];
            valid = (next & 0xC0) == 0x80;
            c = c << 6 | (next & 0x3F);
        }
        valid = valid && !(length == 3 && (c < 0x800 || (c >= 0xD800 && c < 0xE000))) &&
                !(length == 4 && (c < 0x10000 || c > 0x10FFFF));
        if (valid)
            AppendUtf16(out, c);
        else
            out +=
                invalid == InvalidBytes::kEscape ? char16_t(0xDC00 | lead) : char16_t(kReplacement);
        i += valid ? length : 1;
    }
    return out;
}

}  // namespace

std::string ToUtf8(std::u16string_view text) {
    return Encode(text, LoneSurrogates::kReplace);
}

std::u16string FromUtf8(std::string_view text) {
    return Decode(text, InvalidBytes::kReplace);
}

std::u16string FromFileName(std::string_view bytes) {
    return Decode(bytes, InvalidBytes::kEscape);
}

std::string ToFileName(std::u16string_view name) {
    return Encode(name, LoneSurrogates::kUnescape);
}

}  // namespace zandrel
