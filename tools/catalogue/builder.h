#pragma once

#include "platform/dataset.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The installer's side of the two local databases: the catalogue builder makes them
// from the seed SQL, encrypted with the build's database password, together with the
// demo files that the catalogue's rows point to.
namespace rq::catalogue {

// A new encrypted database at `file` (whatever was there is replaced) holding what
// `sql` (any number of statements) makes. With `key`, the file begins with its salt and
// is encrypted with its key, which must be the one SQLCipher derives from `password`
// and that salt: the file is checked to open with the password. Raises rq::Error on
// failure.
void createDatabase(const QString &file, const QString &password, const QByteArray &sql,
                    const rq::db::CipherKey &key = {});

// Builds the delivery into `outDir` from the seed files in `seedDir`:
//
//   <outDir>/Zedivid.qel       the catalogue (catalogue-schema.sql, catalogue-demo.sql)
//   <outDir>/Zedividrel.qel    the empty run report (report-schema.sql)
//   <outDir>/www/<url path>    every firmware file and picture of the catalogue, under
//                              the path of its URL on the download server `server`
//   <outDir>/UpdateDbTvs.txt   the catalogue's TV models as the maker's web service
//                              answers the TV refresh
//   <outDir>/SoftwareDrivers/  the USB driver packages delivered with the installation
//
// The URLs of the seed are paths; `server` (scheme, host and port) is put in front of
// them. Every firmware file is made first and its MD5 written into its row after, so
// the two always agree; the files come out the same at every build.
void buildDelivery(const QString &seedDir, const QString &outDir, const QString &server);

// A flashing-tool archive of the maker's download server at `archiveFile`: a
// "leia-me.txt" naming what it holds, and every program of `tools` in the archive's
// folder `folder`, unpacked executable. The main process finds a tool by its name
// anywhere below the folder the archive is unpacked into. Raises rq::Error on failure.
void writeToolArchive(const QString &archiveFile, const QString &folder, const QStringList &tools);

} // namespace rq::catalogue
