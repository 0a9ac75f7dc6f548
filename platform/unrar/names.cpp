/*
 * Converts archive names and times between their stored forms and what the library hands out. OEM
 * code page and UTF-8 bytes become wide strings, wide strings become UTF-8, and the packed RAR 4
 * wide-name form is unpacked through UTF-16. DOS date-time words are packed from and unpacked to
 * Unix times in local time, and a volume's file name yields the next one's. The functions share no
 * state.
 */
#include "platform/unrar/names.h"

#include "platform/utf8.h"

#include <cctype>

namespace rq::unrar {
namespace {

using utf8::sequence;

// Narrow replaces surrogates and values above 0x10FFFF before calling, so the four-byte branch
// gets at most 21 bits; for example U+00E9 becomes 0xC3 0xA9.
void appendUtf8(std::string &out, char32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// A high surrogate followed by a low one joins into one code point, e.g. 0xD83D 0xDE00 gives
// 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; a surrogate left alone becomes U+FFFD.
std::wstring fromUtf16(const std::u16string &units)
{
    std::wstring out;
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t u = units[i];
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000) {
            u = 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (u >= 0xD800 && u < 0xE000) {
            u = 0xFFFD;
        }
        out += wchar_t(u);
    }
    return out;
}

// Code page 850 from 0x80 up; below that it is ASCII.
constexpr char16_t Cp850High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C,
    0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580, 0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6,
    0x00A7, 0x00F7, 0x00B8, 0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

} // namespace

// One wide character per input byte: bytes below 0x80 pass through, each other byte indexes the
// table at its value minus 0x80.
std::wstring fromOemCodePage(std::string_view bytes)
{
    std::wstring out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const unsigned char b = static_cast<unsigned char>(c);
        out += wchar_t(b < 0x80 ? char16_t(b) : Cp850High[b - 0x80]);
    }
    return out;
}

// True when the whole input splits into sequences that sequence accepts; an empty input is true.
bool isUtf8(std::string_view bytes)
{
    char32_t cp;
    for (size_t i = 0; i < bytes.size();) {
        const size_t len = sequence(bytes, i, cp);
        if (len == 0)
            return false;
        i += len;
    }
    return true;
}

// Lenient: a byte that begins no valid sequence becomes the wide character of the same value and
// decoding resumes at the next byte, so any byte string widens.
std::wstring widen(std::string_view utf8)
{
    std::wstring out;
    for (size_t i = 0; i < utf8.size();) {
        char32_t cp;
        const size_t len = sequence(utf8, i, cp);
        if (len == 0) {
            out += wchar_t(static_cast<unsigned char>(utf8[i]));
            ++i;
        } else {
            out += wchar_t(cp);
            i += len;
        }
    }
    return out;
}

std::string narrow(std::wstring_view wide)
{
    std::string out;
    for (wchar_t c : wide) {
        const char32_t cp = char32_t(c);
        appendUtf8(out, cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) ? 0xFFFD : cp);
    }
    return out;
}

// The field holds a byte form, a zero byte, then packed data. The first packed byte is the high
// byte; each flag byte then gives four 2-bit ops, top bits first: 0 takes one byte, 1 one byte
// with the high byte, 2 two bytes low first, 3 a run from the byte form.
std::string decodeRar4WideName(std::string_view stored)
{
    const size_t zero = stored.find('\0');
    if (zero == std::string_view::npos)
        return narrow(widen(stored)); // newer archivers store UTF-8 under the same flag
    const std::string_view bytes = stored.substr(0, zero);
    const std::string_view enc = stored.substr(zero + 1);
    if (enc.empty())
        return narrow(widen(bytes));

    const auto at = [&](size_t k) { return static_cast<unsigned char>(enc[k]); };
    std::u16string out;
    size_t pos = 0;
    const char16_t high = char16_t(at(pos++) << 8);
    unsigned flags = 0;
    int bits = 0;
    while (pos < enc.size()) {
        if (bits == 0) {
            flags = at(pos++);
            bits = 8;
            if (pos >= enc.size())
                break;
        }
        switch (flags >> 6) {
        case 0:
            out += char16_t(at(pos++));
            break;
        case 1:
            out += char16_t(at(pos++) | high);
            break;
        case 2:
            // Truncated packed data ends the name with what was decoded so far.
            if (pos + 1 >= enc.size())
                return narrow(fromUtf16(out));
            out += char16_t(at(pos) | (at(pos + 1) << 8));
            pos += 2;
            break;
        default: {
            // A run copied from the byte form, optionally shifted by a correction.
            unsigned length = at(pos++);
            const bool corrected = (length & 0x80) != 0;
            unsigned correction = 0;
            if (corrected) {
                if (pos >= enc.size())
                    return narrow(fromUtf16(out));
                correction = at(pos++);
            }
            // The run length is the low seven bits plus 2, e.g. 0x03 copies 5 characters, taken
            // from the byte form at the output's current position and never past its end; with a
            // correction each byte is added to it modulo 256 and given the high byte.
            for (length = (length & 0x7F) + 2; length > 0 && out.size() < bytes.size(); --length) {
                const unsigned b = static_cast<unsigned char>(bytes[out.size()]);
                out += corrected ? char16_t(((b + correction) & 0xFF) | high) : char16_t(b);
            }
            break;
        }
        }
        // Moves the next op into the top two bits; after four ops bits reaches 0 and a new flag
        // byte is read.
        flags = (flags << 2) & 0xFF;
        bits -= 2;
    }
    return narrow(fromUtf16(out));
}

// Packs tm_year minus 80 from bit 25, month from 21, day from 16, hour from 11, minute from 5 and
// halved seconds in the low 5 bits, so 59 seconds is stored as 29.
uint32_t dosTimeFromUnix(std::time_t t)
{
    std::tm tm{};
    if (!localtime_r(&t, &tm) || tm.tm_year < 80)
        return (1 << 21) | (1 << 16); // 1980-01-01, the first day DOS can tell
    return uint32_t(tm.tm_year - 80) << 25 | uint32_t(tm.tm_mon + 1) << 21 | uint32_t(tm.tm_mday) << 16 |
           uint32_t(tm.tm_hour) << 11 | uint32_t(tm.tm_min) << 5 | uint32_t(tm.tm_sec / 2);
}

// A tm_isdst of -1 lets mktime decide daylight saving; seconds come back even, so a round trip
// loses an odd second.
std::time_t unixFromDosTime(uint32_t dos)
{
    std::tm tm{};
    tm.tm_year = int((dos >> 25) & 0x7F) + 80;
    tm.tm_mon = int((dos >> 21) & 0x0F) - 1;
    tm.tm_mday = int((dos >> 16) & 0x1F);
    tm.tm_hour = int((dos >> 11) & 0x1F);
    tm.tm_min = int((dos >> 5) & 0x3F);
    tm.tm_sec = int(dos & 0x1F) * 2;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// With new numbering the last digit run before the extension counts up with carry, e.g.
// a.part09.rar gives a.part10.rar; a name with no digit before the extension falls through to the
// old numbering.
std::string nextVolumeName(const std::string &path, bool newNumbering)
{
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::string name = path.substr(nameStart);
    const std::string folder = path.substr(0, nameStart);
    const size_t dot = name.rfind('.');
    const size_t extStart = dot == std::string::npos ? name.size() : dot;
    const auto digit = [&](size_t k) { return std::isdigit(static_cast<unsigned char>(name[k])) != 0; };

    if (newNumbering) {
        size_t end = extStart;
        while (end > 0 && !digit(end - 1))
            --end;
        if (end > 0) {
            size_t k = end;
            while (k > 0 && digit(k - 1)) {
                if (name[k - 1] != '9') {
                    ++name[k - 1];
                    return folder + name;
                }
                name[k - 1] = '0';
                --k;
            }
            // Every digit was 9 and is now 0, so a leading 1 widens the number: part99 becomes
            // part100.
            name.insert(k, 1, '1');
            return folder + name;
        }
    }

    // The old numbering: .rar, then .r00 to .r99, .s00 and on.
    if (dot == std::string::npos)
        return folder + name + ".r00";
    std::string ext = name.substr(dot + 1);
    // A letter and two digits count up, and at 100 the letter moves on, e.g. r99 gives s00; any
    // other extension, such as rar, gives r00, upper case when its first letter is.
    if (ext.size() == 3 && digit(dot + 2) && digit(dot + 3)) {
        int number = (ext[1] - '0') * 10 + (ext[2] - '0') + 1;
        if (number == 100) {
            ++ext[0];
            number = 0;
        }
        ext[1] = char('0' + number / 10);
        ext[2] = char('0' + number % 10);
    } else {
        ext = std::isupper(static_cast<unsigned char>(ext.empty() ? 'r' : ext[0])) ? "R00" : "r00";
    }
    return folder + name.substr(0, dot + 1) + ext;
}

} // namespace rq::unrar
