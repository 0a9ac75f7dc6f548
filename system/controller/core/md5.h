#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstddef>
#include <cstdint>

namespace rq::core {

// MD5 (RFC 1321) for checking downloaded firmware files, which run to gigabytes: its
// rounds are written so that the work that does not wait for the previous step's
// result is done beside it, and whole blocks are taken straight from the caller's
// buffer instead of being copied first.
class Md5
{
  public:
    void addData(QByteArrayView data);
    // The 16 bytes of the digest; the object is spent afterwards.
    QByteArray result();

  private:
    void blocks(const unsigned char *data, size_t count);

    uint32_t m_state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    uint64_t m_length = 0; // bytes so far
    unsigned char m_pending[64] = {};
    size_t m_pendingSize = 0;
};

} // namespace rq::core
