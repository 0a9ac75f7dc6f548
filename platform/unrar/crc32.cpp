#include "platform/unrar/crc32.h"

#include <zlib.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace rq::unrar {
namespace {

#if defined(__x86_64__)
#define RQ_FOLD_TARGET __attribute__((target("pclmul,sse4.1")))

RQ_FOLD_TARGET inline __m128i load(const unsigned char *at)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
}

// `x` carried over the distance whose constants `k` holds, onto the block `next`.
RQ_FOLD_TARGET inline __m128i fold(__m128i x, __m128i k, __m128i next)
{
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x11), _mm_clmulepi64_si128(x, k, 0x00)),
                         next);
}

// Folds whole 16-byte blocks, at least four of them, four lanes at a time, then reduces
// the remainder to 32 bits (Barrett). Takes and gives the CRC without its final
// inversion. The constants are x^n mod P for the fold distances, bit-reflected.
RQ_FOLD_TARGET uint32_t foldBlocks(uint32_t crc, const unsigned char *p, size_t size)
{
    alignas(16) static const uint64_t k1k2[] = {0x0154442bd4, 0x01c6e41596};
    alignas(16) static const uint64_t k3k4[] = {0x01751997d0, 0x00ccaa009e};
    alignas(16) static const uint64_t k5k0[] = {0x0163cd6124, 0x0000000000};
    alignas(16) static const uint64_t poly[] = {0x01db710641, 0x01f7011641};

    __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(int(crc)));
    __m128i x2 = load(p + 16);
    __m128i x3 = load(p + 32);
    __m128i x4 = load(p + 48);
    p += 64;
    size -= 64;

    __m128i k = _mm_load_si128(reinterpret_cast<const __m128i *>(k1k2));
    while (size >= 64) {
        x1 = fold(x1, k, load(p));
        x2 = fold(x2, k, load(p + 16));
        x3 = fold(x3, k, load(p + 32));
        x4 = fold(x4, k, load(p + 48));
        p += 64;
        size -= 64;
    }

    k = _mm_load_si128(reinterpret_cast<const __m128i *>(k3k4));
    x1 = fold(x1, k, x2);
    x1 = fold(x1, k, x3);
    x1 = fold(x1, k, x4);
    while (size >= 16) {
        x1 = fold(x1, k, load(p));
        p += 16;
        size -= 16;
    }

    // 128 bits to 64, then Barrett's reduction to 32.
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
    x2 = _mm_clmulepi64_si128(x1, k, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
    k = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(k5k0));
    x2 = _mm_srli_si128(x1, 4);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k, 0x00), x2);
    k = _mm_load_si128(reinterpret_cast<const __m128i *>(poly));
    x2 = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), k, 0x10);
    x2 = _mm_clmulepi64_si128(_mm_and_si128(x2, low32), k, 0x00);
    x1 = _mm_xor_si128(x1, x2);
    return uint32_t(_mm_extract_epi32(x1, 1));
}

bool canFold()
{
    static const bool can = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return can;
}
#endif

uint32_t zlibCrc(uint32_t crc, const unsigned char *data, size_t size)
{
    while (size > 0) {
        const uInt piece = size > 0x40000000 ? 0x40000000 : uInt(size);
        crc = uint32_t(::crc32(crc, data, piece));
        data += piece;
        size -= piece;
    }
    return crc;
}

} // namespace

uint32_t crc32(uint32_t crc, const unsigned char *data, size_t size)
{
#if defined(__x86_64__)
    if (size >= 64 && canFold()) {
        const size_t whole = size & ~size_t(15);
        crc = ~foldBlocks(~crc, data, whole);
        data += whole;
        size -= whole;
    }
#endif
    return zlibCrc(crc, data, size);
}

} // namespace rq::unrar
