/*
 * Computes MD5 incrementally. addData hands whole 64-byte blocks straight from the caller's data
 * to blocks and keeps any shorter tail in m_pending until later data completes it. result feeds
 * the padding and the bit length back through addData, then reads the digest out of m_state. The
 * use is any number of addData calls followed by one result; after that the state holds the padded
 * message, so it cannot continue the same hash.
 */
#include "system/controller/core/md5.h"

#include <algorithm>
#include <cstring>

namespace rq::core {
namespace {

inline uint32_t rotate(uint32_t x, int s)
{
    // s lies between 4 and 23 at every call, so neither shift reaches 32.
    return (x << s) | (x >> (32 - s));
}

// Each step adds the message word and the constant first: they do not depend on the
// previous step, so only the round function, the rotation and the addition of b stay
// on the chain from one step to the next.
inline void stepF(uint32_t &a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t k, int s)
{
    a += x + k;
    // d ^ (b & (c ^ d)) takes c's bit where b's is 1 and d's where it is 0, the same as (b & c) |
    // (~b & d) with one operation fewer.
    a += d ^ (b & (c ^ d));
    a = rotate(a, s) + b;
}

// (b & d) | (c & ~d): the two halves have no bit in common, so they may be added one
// after the other, and c & ~d is ready before b is.
inline void stepG(uint32_t &a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t k, int s)
{
    a += x + k;
    a += c & ~d;
    a += b & d;
    a = rotate(a, s) + b;
}

inline void stepH(uint32_t &a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t k, int s)
{
    a += x + k;
    // The parity of the three words, bit by bit.
    a += b ^ c ^ d;
    a = rotate(a, s) + b;
}

inline void stepI(uint32_t &a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t k, int s)
{
    a += x + k;
    a += c ^ (b | ~d);
    a = rotate(a, s) + b;
}

inline uint32_t word(const unsigned char *p)
{
    // Little-endian: the bytes 01 02 03 04 give 0x04030201, the order in which MD5 reads its
    // message words.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

void Md5::blocks(const unsigned char *data, size_t count)
{
    // The state stays in locals for the whole run of blocks and is written back once, after the
    // last block.
    uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    for (; count > 0; --count, data += 64) {
        uint32_t x[16];
        for (int i = 0; i < 16; ++i)
            x[i] = word(data + 4 * i);
        // The block's starting state is saved so that it can be added back after the 64 steps.
        const uint32_t a0 = a, b0 = b, c0 = c, d0 = d;

        // Each step updates the next variable in the cycle a, d, c, b, so each call passes the
        // four in turn-shifted order; this round takes the words in order 0 to 15.
        stepF(a, b, c, d, x[0], 0xd76aa478, 7);
        stepF(d, a, b, c, x[1], 0xe8c7b756, 12);
        stepF(c, d, a, b, x[2], 0x242070db, 17);
        stepF(b, c, d, a, x[3], 0xc1bdceee, 22);
        stepF(a, b, c, d, x[4], 0xf57c0faf, 7);
        stepF(d, a, b, c, x[5], 0x4787c62a, 12);
        stepF(c, d, a, b, x[6], 0xa8304613, 17);
        stepF(b, c, d, a, x[7], 0xfd469501, 22);
        stepF(a, b, c, d, x[8], 0x698098d8, 7);
        stepF(d, a, b, c, x[9], 0x8b44f7af, 12);
        stepF(c, d, a, b, x[10], 0xffff5bb1, 17);
        stepF(b, c, d, a, x[11], 0x895cd7be, 22);
        stepF(a, b, c, d, x[12], 0x6b901122, 7);
        stepF(d, a, b, c, x[13], 0xfd987193, 12);
        stepF(c, d, a, b, x[14], 0xa679438e, 17);
        stepF(b, c, d, a, x[15], 0x49b40821, 22);

        // The second round takes the words 1, 6, 11, 0 and so on, each index five past the last,
        // modulo 16.
        stepG(a, b, c, d, x[1], 0xf61e2562, 5);
        stepG(d, a, b, c, x[6], 0xc040b340, 9);
        stepG(c, d, a, b, x[11], 0x265e5a51, 14);
        stepG(b, c, d, a, x[0], 0xe9b6c7aa, 20);
        stepG(a, b, c, d, x[5], 0xd62f105d, 5);
        stepG(d, a, b, c, x[10], 0x02441453, 9);
        stepG(c, d, a, b, x[15], 0xd8a1e681, 14);
        stepG(b, c, d, a, x[4], 0xe7d3fbc8, 20);
        stepG(a, b, c, d, x[9], 0x21e1cde6, 5);
        stepG(d, a, b, c, x[14], 0xc33707d6, 9);
        stepG(c, d, a, b, x[3], 0xf4d50d87, 14);
        stepG(b, c, d, a, x[8], 0x455a14ed, 20);
        stepG(a, b, c, d, x[13], 0xa9e3e905, 5);
        stepG(d, a, b, c, x[2], 0xfcefa3f8, 9);
        stepG(c, d, a, b, x[7], 0x676f02d9, 14);
        stepG(b, c, d, a, x[12], 0x8d2a4c8a, 20);

        // The third round's word index steps by 3 modulo 16, starting at 5.
        stepH(a, b, c, d, x[5], 0xfffa3942, 4);
        stepH(d, a, b, c, x[8], 0x8771f681, 11);
        stepH(c, d, a, b, x[11], 0x6d9d6122, 16);
        stepH(b, c, d, a, x[14], 0xfde5380c, 23);
        stepH(a, b, c, d, x[1], 0xa4beea44, 4);
        stepH(d, a, b, c, x[4], 0x4bdecfa9, 11);
        stepH(c, d, a, b, x[7], 0xf6bb4b60, 16);
        stepH(b, c, d, a, x[10], 0xbebfbc70, 23);
        stepH(a, b, c, d, x[13], 0x289b7ec6, 4);
        stepH(d, a, b, c, x[0], 0xeaa127fa, 11);
        stepH(c, d, a, b, x[3], 0xd4ef3085, 16);
        stepH(b, c, d, a, x[6], 0x04881d05, 23);
        stepH(a, b, c, d, x[9], 0xd9d4d039, 4);
        stepH(d, a, b, c, x[12], 0xe6db99e5, 11);
        stepH(c, d, a, b, x[15], 0x1fa27cf8, 16);
        stepH(b, c, d, a, x[2], 0xc4ac5665, 23);

        // The fourth round's word index steps by 7 modulo 16, starting at 0.
        stepI(a, b, c, d, x[0], 0xf4292244, 6);
        stepI(d, a, b, c, x[7], 0x432aff97, 10);
        stepI(c, d, a, b, x[14], 0xab9423a7, 15);
        stepI(b, c, d, a, x[5], 0xfc93a039, 21);
        stepI(a, b, c, d, x[12], 0x655b59c3, 6);
        stepI(d, a, b, c, x[3], 0x8f0ccc92, 10);
        stepI(c, d, a, b, x[10], 0xffeff47d, 15);
        stepI(b, c, d, a, x[1], 0x85845dd1, 21);
        stepI(a, b, c, d, x[8], 0x6fa87e4f, 6);
        stepI(d, a, b, c, x[15], 0xfe2ce6e0, 10);
        stepI(c, d, a, b, x[6], 0xa3014314, 15);
        stepI(b, c, d, a, x[13], 0x4e0811a1, 21);
        stepI(a, b, c, d, x[4], 0xf7537e82, 6);
        stepI(d, a, b, c, x[11], 0xbd3af235, 10);
        stepI(c, d, a, b, x[2], 0x2ad7d2bb, 15);
        stepI(b, c, d, a, x[9], 0xeb86d391, 21);

        // Adding the saved state back makes the new state depend on both the previous state and
        // the block.
        a += a0;
        b += b0;
        c += c0;
        d += d0;
    }
    m_state[0] = a;
    m_state[1] = b;
    m_state[2] = c;
    m_state[3] = d;
}

void Md5::addData(QByteArrayView data)
{
    auto p = reinterpret_cast<const unsigned char *>(data.data());
    size_t size = size_t(data.size());
    // The bytes are counted before any are consumed, so the bit length that result writes covers
    // all input.
    m_length += size;
    // A partial block left over from before is completed first; if this data is still too short to
    // complete it, everything waits in m_pending.
    if (m_pendingSize > 0) {
        const size_t take = std::min(size, sizeof m_pending - m_pendingSize);
        std::memcpy(m_pending + m_pendingSize, p, take);
        m_pendingSize += take;
        p += take;
        size -= take;
        if (m_pendingSize < sizeof m_pending)
            return;
        blocks(m_pending, 1);
        m_pendingSize = 0;
    }
    // Only whole blocks are hashed from the caller's buffer: 150 bytes with nothing pending hash
    // two blocks and leave 22 pending.
    blocks(p, size / 64);
    m_pendingSize = size % 64;
    // The leftover is copied because the caller's data is not kept past this call.
    std::memcpy(m_pending, p + size - m_pendingSize, m_pendingSize);
}

QByteArray Md5::result()
{
    // Taken before padding, since the addData below raises m_length further.
    const uint64_t bits = m_length * 8;
    unsigned char tail[128] = {0x80};
    // The padding brings the pending bytes to 56 modulo 64, leaving room for the 8-byte length.
    // With 10 pending, 46 bytes (0x80, then zeros) plus 8 complete one block; with 60 pending, 60
    // plus 8 fill two blocks.
    const size_t padding = (m_pendingSize < 56 ? 56 : 120) - m_pendingSize;
    for (int i = 0; i < 8; ++i)
        tail[padding + i] = static_cast<unsigned char>(bits >> (8 * i));
    addData(QByteArrayView(reinterpret_cast<const char *>(tail), qsizetype(padding + 8)));
    QByteArray digest(16, Qt::Uninitialized);
    for (int i = 0; i < 4; ++i) {
        // Each state word is written low byte first, which gives the standard byte order of the
        // digest.
        for (int j = 0; j < 4; ++j)
            digest[4 * i + j] = char(m_state[i] >> (8 * j));
    }
    return digest;
}

} // namespace rq::core
