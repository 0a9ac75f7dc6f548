#pragma once

#include <cstddef>
#include <string_view>

// UTF-8 as the files we read must hold it: the registry's hive and the names of RAR
// archives. Header only, for libunrar.so links nothing of Qt.
namespace rq::utf8 {

// The length of the UTF-8 sequence at `s[i]` and its code point; 0 when the bytes
// there are no well-formed sequence (an overlong form, a surrogate and a code point past
// U+10FFFF are none).
inline size_t sequence(std::string_view s, size_t i, char32_t &cp)
{
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    size_t len;
    char32_t min;
    if ((c & 0xE0) == 0xC0) {
        len = 2, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4, cp = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > s.size())
        return 0;
    for (size_t k = 1; k < len; ++k) {
        if ((b(i + k) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

} // namespace rq::utf8
