#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

// How the management service and the disk layer read the machine: every path is taken
// below a root folder, and no path, link or name read from a machine file leads outside
// it. There are two roots (environment.h): the machine's own (RQ_SYSROOT) for the survey,
// and the device root (RQ_DEVICE_ROOT, by default the same) for USB devices, serial
// ports, disks and their volumes. For use inside the platform layer only.
namespace rq::machine {

// The files below one root, which is resolved once, when the tree is made: one scan of
// the machine reads one root even if the variable changes meanwhile.
class Tree
{
  public:
    explicit Tree(const QString &root);

    // The full, link-free path of `relative` ("sys/block/sdb") below the root; empty when
    // it does not exist, climbs with "..", or resolves to a place outside the root.
    QString path(const QString &relative) const;

    // The file's content; empty when it cannot be read.
    QByteArray read(const QString &relative) const;
    // The file's content as trimmed UTF-8 text; empty when it cannot be read.
    QString text(const QString &relative) const;

    // The names of the entries of a folder below the root, in name order.
    QStringList entries(const QString &relativeFolder) const;

    // The fields of a file of "KEY=value" lines, such as /etc/os-release with its quoted
    // values or the udev database's "E:KEY=value" lines (pass the prefix "E:").
    QHash<QString, QString> keyValues(const QString &relative, const QString &linePrefix = {}) const;

  private:
    QString m_root; // canonical; empty when the root does not exist
};

// The machine's own root, and the root of its devices.
Tree system();
Tree devices();

// The same as system().path(...) and so on.
QString path(const QString &relative);
QByteArray read(const QString &relative);
QString text(const QString &relative);
QStringList entries(const QString &relativeFolder);
QHash<QString, QString> keyValues(const QString &relative, const QString &linePrefix = {});

} // namespace rq::machine
