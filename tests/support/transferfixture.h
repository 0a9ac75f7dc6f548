#pragma once

#include "platform/resumabledownload.h"

#include <QByteArray>

#include <ostream>

namespace rq::test {

// The body of a test download: bytes that change along the file, so that a piece
// written at the wrong offset changes its MD5. The same size and salt give the same
// bytes.
inline QByteArray transferBytes(qsizetype size, int salt = 0)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251 + salt) & 0xff);
    return bytes;
}

} // namespace rq::test

namespace rq::download {
// How GoogleTest shows a piece of the resource-state list in a failed comparison.
inline void PrintTo(const ResourceStateItem &item, std::ostream *os)
{
    *os << "{pos " << item.ResourcePos << ", length " << item.BytesToProceed << ", done " << item.BytesProceed
        << "}";
}
} // namespace rq::download
