#pragma once

#include <cstddef>
#include <cstdint>

namespace rq::unrar {

// The CRC-32 of zlib and of RAR (reflected, polynomial 0xEDB88320) of `size` bytes,
// going on from `crc`, the value for the bytes before them (0 for none): what
// ::crc32(crc, data, size) gives. With carry-less multiplication where the processor
// has it, several times faster than zlib's own.
uint32_t crc32(uint32_t crc, const unsigned char *data, size_t size);

} // namespace rq::unrar
