#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

// How the management service and the disk layer read the machine: every path is taken
// below the machine's root (RQ_SYSROOT), and no path, link or name read from a machine
// file leads outside it. For use inside the platform layer only.
namespace rq::machine {

// The full, link-free path of `relative` ("sys/block/sdb") below the root; empty when
// it does not exist, climbs with "..", or resolves to a place outside the root.
QString path(const QString &relative);

// The file's content; empty when it cannot be read.
QByteArray read(const QString &relative);
// The file's content as trimmed UTF-8 text; empty when it cannot be read.
QString text(const QString &relative);

// The names of the entries of a folder below the root, in name order.
QStringList entries(const QString &relativeFolder);

// The fields of a file of "KEY=value" lines, such as /etc/os-release with its quoted
// values or the udev database's "E:KEY=value" lines (pass the prefix "E:").
QHash<QString, QString> keyValues(const QString &relative, const QString &linePrefix = {});

} // namespace rq::machine
