#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The content of the demo catalogue's firmware files. Each is made from its name alone,
// byte for byte the same at every build, and holds what the flow of its family looks
// for after unpacking: a ".pac" for the Spreadtrum tools, an "*.img" for the Rockchip
// tool, a scatter file "MT*.txt" and a download agent "DA_SWSEC*" for MediaTek, the
// files for the stick's root for a TV, and the boot and data archives of a notebook.
namespace rq::catalogue {

struct ArchiveEntry
{
    QString name; // with "/" between folders
    QByteArray data;
    bool executable = false; // a program, unpacked so that it can be started
};

// A hash of the name that every build and process gives alike (never 0).
quint64 stableHash(const QString &name);

// Bytes that look like a firmware image: a header naming it, then stretches of noise
// and of zeros. The same `name` always gives the same bytes.
QByteArray imageBytes(const QString &name, qsizetype size);

QByteArray zipArchive(const QList<ArchiveEntry> &entries);
// A RAR 4 archive with every entry stored (nothing in Debian writes RAR).
QByteArray rarArchive(const QList<ArchiveEntry> &entries);

// The file `fileName` of a model of device family `family`: a ZIP or RAR archive when
// the name says so, else an image. `mainFile` tells the model's main firmware from its
// extra parts.
QByteArray firmwareFile(int family, const QString &fileName, bool mainFile);

// The USB driver packages delivered with the installation, by their path below the
// drivers folder: small ".inf" files, one of them in a "win7" and a "win10" variant.
QList<ArchiveEntry> driverPackages();

} // namespace rq::catalogue
