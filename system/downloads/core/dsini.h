#pragma once

#include "platform/resumabledownload.h"

#include <QList>
#include <QString>

// "DS.ini", the resume state of the one interrupted firmware download: where it came
// from, where it goes and how far each of its pieces got.
//
//   [Download]          URL, LocalFile
//   [ResourceState]     Count, ResourceSize
//   [ResourceStateItem0] ResourcePos, BytesToProceed, BytesProceed   (one per piece)
//
// Every number is the decimal text of the value. A value that fits a signed 32-bit
// number is written as a 32-bit program writes it; a larger one (a file of 2 GiB or
// more) as its whole decimal text, which a 32-bit program could not write: read back,
// both give the value exactly, so a transfer never goes on from a position the file
// does not hold. A value that was cut to 32 bits by an earlier program reads as a
// position that does not fit the resource, and the transfer starts afresh.
namespace rq::core {

inline constexpr char16_t DownloadStateFileName[] = u"DS.ini";

struct DownloadState
{
    QString URL;
    QString LocalFile;
    qint64 ResourceSize = 0;
    QList<download::ResourceStateItem> Items;
};

// The state kept in `file`. A missing key reads as: "URL" `url`, "LocalFile"
// `localFile`, every number 0. Raises rq::Error when the file exists but cannot be read.
DownloadState readDownloadState(const QString &file, const QString &url, const QString &localFile);

// Writes every key of `state` into `file`, made when missing; keys already there are
// overwritten in place, others are kept. Raises rq::Error when it cannot be written.
void writeDownloadState(const QString &file, const DownloadState &state);

} // namespace rq::core
