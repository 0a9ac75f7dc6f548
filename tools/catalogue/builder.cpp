/*
 * Builds the installer's delivery: buildDelivery makes the catalogue and report databases under
 * temporary ".new" names, puts the server in front of the catalogue's URLs, and writes every
 * picture and firmware file those URLs name below "www" before storing each firmware MD5 in its
 * row. It then writes the TV list, the demo self-update and the driver packages, and renames the
 * databases into place last. createDatabase runs the seed SQL in one transaction through
 * SQLCipher, and with a raw key it checks that the password opens the file. writeToolArchive packs
 * given programs into a ZIP.
 */
#include "tools/catalogue/builder.h"

#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/wholefile.h"
#include "rq_settings.h"
#include "system/catalogue/core/udm.h"
#include "tools/catalogue/demofiles.h"
#include "tools/catalogue/pictures.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlcipher/sqlite3.h>

using namespace Qt::Literals::StringLiterals;

namespace rq::catalogue {

namespace {

// Reads the whole file into memory; a file that cannot be opened raises Error with Qt's reason.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(u"Cannot read %1: %2"_s.arg(path, file.errorString()));
    return file.readAll();
}

// Makes the parent folders first, so callers can name paths in folders that do not exist yet.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    rq::files::writeWhole(path, content);
}

// Where the file of `url` lies below the served folder.
QString servedPath(const QString &wwwDir, const QString &server, const QString &url)
{
    if (!url.startsWith(server + u'/'))
        throw Error(u"%1 is not on the download server %2"_s.arg(url, server));
    return wwwDir + url.mid(server.size());
}

// One firmware row to write: table and id find the row for its MD5, and family and mainFile choose
// the file's content.
struct Firmware
{
    QString table;
    int id;
    int family;
    QString url;
    bool mainFile;
};

// Every file the catalogue's rows name, written below `wwwDir`, with the MD5 of each
// firmware file written into its row.
void writeDemoFiles(rq::db::Connection &catalogue, const QString &server, const QString &wwwDir)
{
    // Rows are gathered first and written only after both queries have been read through, so the
    // MD5 updates run after the queries.
    QList<Firmware> firmware;
    rq::db::Query devices(catalogue, u"devices"_s);
    devices.SetSQL(u"SELECT id, chipsetId, description, url_firmware, url_picture FROM Devices"_s);
    devices.Open();
    for (; !devices.Eof(); devices.Next()) {
        const int id = devices.FieldByName(u"id"_s).AsInteger();
        const int family = devices.FieldByName(u"chipsetId"_s).AsInteger();
        firmware.append({u"Devices"_s, id, family, devices.FieldByName(u"url_firmware"_s).AsString(), true});
        const QString picture = servedPath(wwwDir, server, devices.FieldByName(u"url_picture"_s).AsString());
        const QImage image = productPicture(family, devices.FieldByName(u"description"_s).AsString());
        QDir().mkpath(QFileInfo(picture).absolutePath());
        // The format follows the suffix; JPEG is saved at quality 92, and other formats use Qt's
        // default.
        if (!image.save(picture, nullptr, picture.endsWith(u".jpg"_s) ? 92 : -1))
            throw Error(u"Cannot write the picture %1"_s.arg(picture));
    }
    rq::db::Query parts(catalogue, u"parts"_s);
    // An extra part takes the chip family of its device through the join.
    parts.SetSQL(u"SELECT da.id, d.chipsetId, da.url_firmware FROM devices_aux AS da "
                 u"JOIN Devices AS d ON d.id = da.deviceId"_s);
    parts.Open();
    for (; !parts.Eof(); parts.Next())
        firmware.append({u"devices_aux"_s, parts.FieldByName(u"id"_s).AsInteger(),
                         parts.FieldByName(u"chipsetId"_s).AsInteger(),
                         parts.FieldByName(u"url_firmware"_s).AsString(), false});

    for (const Firmware &f : std::as_const(firmware)) {
        const QString path = servedPath(wwwDir, server, f.url);
        // The content depends only on family, file name and mainFile, so each build writes the
        // same bytes and MD5.
        const QByteArray content = firmwareFile(f.family, QFileInfo(path).fileName(), f.mainFile);
        writeFile(path, content);
        // The MD5 is stored as 32 upper-case hex digits.
        const QString md5 =
            QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex()).toUpper();
        // The table name is put in by text because only values can be bound; it comes from the two
        // fixed names above.
        catalogue.Execute(u"UPDATE %1 SET md5 = ? WHERE id = ?"_s.arg(f.table), {md5, f.id});
    }
}

// The TV models as the maker's web service lists them for the TV refresh: one record
// per model, fields separated by "$", each record followed by "#".
QByteArray tvRecords(rq::db::Connection &catalogue)
{
    rq::db::Query tvs(catalogue, u"tvs"_s);
    // TV models are the Devices rows whose id is above 999, listed in id order.
    tvs.SetSQL(u"SELECT * FROM Devices WHERE id > 999 ORDER BY id"_s);
    tvs.Open();
    QString reply;
    for (; !tvs.Eof(); tvs.Next()) {
        const auto field = [&](const QString &name) { return tvs.FieldByName(name).AsString(); };
        // Fourteen fields in a fixed order; the empty strings and the "P" keep every later field
        // at its position.
        const QStringList record = {field(u"deviceSku"_s),
                                    field(u"description"_s),
                                    field(u"url_picture"_s),
                                    QString(),
                                    QString(),
                                    field(u"Tminpendrive"_s),
                                    u"P"_s,
                                    field(u"url_firmware"_s),
                                    QString(),
                                    field(u"tv_desc_forcada"_s),
                                    QString(),
                                    field(u"tv_desc_menu"_s),
                                    field(u"md5"_s),
                                    field(u"id"_s)};
        // A "$" or "#" inside a value would shift or split the record, so the build stops instead.
        for (const QString &value : record)
            if (value.contains(u'$') || value.contains(u'#'))
                throw Error(
                    u"The TV model %1 holds a separator of the web service's list"_s.arg(field(u"id"_s)));
        // Each record ends with "#", so two models give "a$...$1000#b$...$1001#".
        reply += record.join(u'$') + u'#';
    }
    return reply.toUtf8();
}

// The target is removed first because QFile::rename does not overwrite an existing file; only a
// failed rename raises Error.
void replaceFile(const QString &from, const QString &to)
{
    QFile::remove(to);
    if (!QFile::rename(from, to))
        throw Error(u"Cannot move %1 to %2"_s.arg(from, to));
}

// True when `file` opens and reads with `password`.
bool opensWithPassword(const QString &file, const QString &password)
{
    // Setting the key alone does not test it; reading sqlite_master makes SQLCipher decrypt a
    // page, which fails with the wrong password.
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    if (rc == SQLITE_OK) {
        // Single quotes are doubled for the SQL literal, so a'b becomes 'a''b'.
        const QByteArray key = "PRAGMA key = '" + password.toUtf8().replace('\'', "''") + "';";
        rc = sqlite3_exec(db, key.constData(), nullptr, nullptr, nullptr);
    }
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
    return rc == SQLITE_OK;
}

} // namespace

void createDatabase(const QString &file, const QString &password, const QByteArray &sql,
                    const rq::db::CipherKey &key)
{
    // Whatever was at the path is removed, so the file is created fresh.
    QFile::remove(file);
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK) {
        // A raw key followed by the salt: the new file begins with that salt.
        const QByteArray keying = key.key.isEmpty()
                                      ? "PRAGMA key = '" + password.toUtf8().replace('\'', "''") + "';"
                                      : "PRAGMA key = \"x'" + key.key.toHex() + key.salt.toHex() + "'\";";
        rc = sqlite3_exec(db, keying.constData(), nullptr, nullptr, nullptr);
    }
    // The schema names the collation of the connection layer, and its table cannot be
    // made without it.
    if (rc == SQLITE_OK) {
        try {
            // A failing collation registration becomes the result code, so it takes the same
            // cleanup path below.
            rq::db::registerCollations(db);
        } catch (const rq::db::DatabaseError &error) {
            rc = error.code();
        }
    }
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, ("BEGIN;" + sql + "\n;COMMIT;").constData(), nullptr, nullptr, nullptr);
    // The message is taken before the handle is closed, since sqlite3_errmsg needs an open handle.
    const QString message = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close_v2(db);
    if (rc != SQLITE_OK) {
        // A failed file is removed, so no partial database stays at the path.
        QFile::remove(file);
        throw Error(u"Cannot create %1: %2"_s.arg(file, message));
    }
    // Only a raw key needs checking; the password form is by definition the one its password
    // gives.
    if (!key.key.isEmpty() && !opensWithPassword(file, password)) {
        QFile::remove(file);
        throw Error(u"Cannot create %1: its key is not the one its password gives"_s.arg(file));
    }
}

// A self-update the demo server can offer: one archive of the assistant's own files and
// the line of the maker's update list that names it (the server lists it only when the
// demo asks for it).
void writeDemoUpdate(const QString &wwwDir, const QString &outDir)
{
    // The update list line names the archive as written below "quelmora/updates", with CRLF line
    // ends like the notes inside it.
    const QString archive = u"quelmora-novidades.qelr"_s;
    const QByteArray notes = "Zividezezu Davuvoduvev Quelmora\r\n"
                             "Novidades desta atualiza\xc3\xa7\xc3\xa3o:\r\n"
                             "  - Lista de modelos atualizada\r\n"
                             "  - Melhorias de estabilidade nos downloads\r\n";
    writeFile(wwwDir + u"/quelmora/updates/"_s + archive, rarArchive({{u"Novidades.txt"_s, notes}}));
    writeFile(outDir + u"demo-update.txt"_s, (archive + u",1001,0,\r\n"_s).toUtf8());
}

void buildDelivery(const QString &seedDir, const QString &outDir, const QString &server)
{
    const QString password = QString::fromLatin1(rq::settings::databasePassword);
    const rq::db::CipherKey key{QByteArray::fromHex(rq::settings::databaseSalt),
                                QByteArray::fromHex(rq::settings::databaseKey)};
    // A trailing "/" is dropped, because the seed's URL paths supply their own and servedPath
    // expects server plus "/".
    const QString base = server.endsWith(u'/') ? server.chopped(1) : server;
    const QString out = QDir(outDir).absolutePath() + u'/';
    const QString www = out + u"www"_s;
    // The served folder is emptied at each build, so no files are left from an earlier catalogue.
    QDir(www).removeRecursively();
    QDir().mkpath(www);

    // Built under other names first, so an interrupted build leaves no half database.
    const QString catalogueNew = Tdm::CatalogueFileName + u".new"_s;
    const QString reportNew = Tdm::ReportFileName + u".new"_s;
    createDatabase(out + catalogueNew, password,
                   readFile(seedDir + u"/catalogue-schema.sql"_s) + '\n' +
                       readFile(seedDir + u"/catalogue-demo.sql"_s),
                   key);
    createDatabase(out + reportNew, password, readFile(seedDir + u"/report-schema.sql"_s), key);

    {
        rq::db::Connection catalogue;
        catalogue.SetConnectionString(Tdm::ConnectionString(out, catalogueNew));
        catalogue.Open();
        // Both columns reuse the single bound value through ?1.
        catalogue.Execute(
            u"UPDATE Devices SET url_firmware = ?1 || url_firmware, url_picture = ?1 || url_picture"_s,
            {base});
        catalogue.Execute(u"UPDATE devices_aux SET url_firmware = ?1 || url_firmware"_s, {base});
        // Runs after the URLs carry the server, since servedPath accepts only URLs on it.
        writeDemoFiles(catalogue, base, www);
        writeFile(out + u"UpdateDbTvs.txt"_s, tvRecords(catalogue));
    }
    writeDemoUpdate(www, out);
    const QString drivers = out + u"SoftwareDrivers"_s;
    // The drivers folder is also emptied before the packages are written again.
    QDir(drivers).removeRecursively();
    for (const ArchiveEntry &package : driverPackages())
        writeFile(drivers + u'/' + package.name, package.data);
    // The renames come last, after every file the rows point to exists.
    replaceFile(out + catalogueNew, out + Tdm::CatalogueFileName);
    replaceFile(out + reportNew, out + Tdm::ReportFileName);
}

// Each program is stored executable under `folder` by its own file name; the readme lists those
// paths with CRLF line ends and is put first in the archive.
void writeToolArchive(const QString &archiveFile, const QString &folder, const QStringList &tools)
{
    QString readme = u"Ferramentas de regravação da instalação de demonstração:\r\n"_s;
    QList<ArchiveEntry> programs;
    for (const QString &tool : tools) {
        const QString name = folder + u'/' + QFileInfo(tool).fileName();
        programs.append({name, readFile(tool), true});
        readme += name + u"\r\n"_s;
    }
    programs.prepend({u"leia-me.txt"_s, readme.toUtf8()});
    writeFile(archiveFile, zipArchive(programs));
}

} // namespace rq::catalogue
