#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace rq::unrar {

// UTF-8 and the wide form of this platform (UTF-32 wchar_t). Bytes that are not
// UTF-8 are read as Latin-1, which is what a name in an unknown single-byte code page
// comes closest to.
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view wide);
bool isUtf8(std::string_view bytes);

// A name in the OEM code page of the machines these archives come from (850, western
// Europe and Brazil), as DOS and Windows archivers store a name without its wide form.
std::wstring fromOemCodePage(std::string_view bytes);

// A RAR 4 file name with the wide-name flag: the byte form, a zero, then the wide form
// encoded against the byte form. Answers the UTF-8 name.
std::string decodeRar4WideName(std::string_view stored);

// DOS date (high 16 bits) and time (low 16 bits) in local time, and back.
uint32_t dosTimeFromUnix(std::time_t t);
std::time_t unixFromDosTime(uint32_t dos);

// The file name of the volume after `path`: "x.part1.rar" -> "x.part2.rar" with the new
// numbering, "x.rar" -> "x.r00" -> "x.r01" ... "x.r99" -> "x.s00" with the old one.
std::string nextVolumeName(const std::string &path, bool newNumbering);

} // namespace rq::unrar
