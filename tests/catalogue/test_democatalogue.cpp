// The demo catalogue as the build delivers it, and the files it points to.
#include "rq_settings.h"
#include "tests/catalogue/delivery.h"
#include "tools/catalogue/builder.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QImage>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Every delivered URL is expected to start with this prefix; served() cuts it off to find the file
// under the delivery's www folder.
const QString Server = QString::fromLatin1(rq::settings::downloadServer);

// One Devices row with the columns the tests compare, plus its extra firmware parts from
// devices_aux.
struct Row
{
    int id = 0;
    int family = 0;
    int type = 0;
    QString description;
    QString url;
    QString picture;
    QString md5;
    // minimum, menu and forced hold the Tminpendrive, tv_desc_menu and tv_desc_forcada columns.
    QString minimum;
    QString menu;
    QString forced;
    QList<QPair<QString, QString>> parts; // URL and MD5
};

// Reads every Devices row keyed by id, then appends each devices_aux part, as a URL and MD5 pair,
// to the row of its deviceId.
QMap<int, Row> readCatalogue(const QString &folder)
{
    rq::db::Connection db;
    db.SetConnectionString(Tdm::ConnectionString(folder, Tdm::CatalogueFileName));
    rq::db::Query devices(db, u"devices"_s);
    devices.SetSQL(u"select * from Devices"_s);
    devices.Open();
    QMap<int, Row> rows;
    for (; !devices.Eof(); devices.Next()) {
        const auto f = [&](const QString &name) { return devices.FieldByName(name); };
        Row r{f(u"id"_s).AsInteger(),
              f(u"chipsetId"_s).AsInteger(),
              f(u"systemType"_s).AsInteger(),
              f(u"description"_s).AsString(),
              f(u"url_firmware"_s).AsString(),
              f(u"url_picture"_s).AsString(),
              f(u"md5"_s).AsString(),
              f(u"Tminpendrive"_s).AsString(),
              f(u"tv_desc_menu"_s).AsString(),
              f(u"tv_desc_forcada"_s).AsString(),
              {}};
        // Rows are keyed by id, so a repeated id would keep only the last row read.
        rows.insert(r.id, r);
    }
    rq::db::Query parts(db, u"parts"_s);
    parts.SetSQL(u"select * from devices_aux order by id"_s);
    parts.Open();
    // Ordering by id gives each row's parts a fixed order, which the rebuild test compares as a
    // list.
    for (; !parts.Eof(); parts.Next())
        rows[parts.FieldByName(u"deviceId"_s).AsInteger()].parts.append(
            {parts.FieldByName(u"url_firmware"_s).AsString(), parts.FieldByName(u"md5"_s).AsString()});
    return rows;
}

// Maps a URL to its delivered file: Server + "/quelmora/x.zip" becomes deliveryDir() +
// "www/quelmora/x.zip". It cuts by the prefix's length alone; the digest test checks the prefix
// itself.
QString served(const QString &url)
{
    return rq::test::deliveryDir() + u"www"_s + url.mid(Server.size());
}

// Upper-case hex, matching the catalogue's digests. A file that cannot be opened gives an empty
// string, which no 32-digit digest equals.
QString md5Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex()).toUpper();
}

// The entries of a ZIP or RAR archive with their sizes, every entry read to its end.
QMap<QString, qint64> archiveEntries(const QString &path)
{
    QMap<QString, qint64> entries;
    archive *a = archive_read_new();
    archive_read_support_format_zip(a);
    archive_read_support_format_rar(a);
    // Opens with 64 KiB blocks. If the open fails, the map stays empty, and the handle is freed
    // either way.
    if (archive_read_open_filename(a, QFile::encodeName(path).constData(), 65536) == ARCHIVE_OK) {
        archive_entry *entry = nullptr;
        while (archive_read_next_header(a, &entry) == ARCHIVE_OK) {
            char buffer[65536];
            qint64 size = 0;
            la_ssize_t n = 0;
            // Every entry is read to its end, so a damaged entry shows up as a negative read. That
            // stops the walk, leaving that entry and the rest out of the map.
            while ((n = archive_read_data(a, buffer, sizeof buffer)) > 0)
                size += n;
            if (n < 0)
                break;
            entries.insert(QString::fromUtf8(archive_entry_pathname_utf8(entry)), size);
        }
    }
    archive_read_free(a);
    return entries;
}

// Matches the wildcard case-sensitively against the last path component only, and needs a
// non-empty entry; for example, "fw/MTa.txt" of 10 bytes satisfies "MT*.txt".
bool holds(const QMap<QString, qint64> &entries, const QString &wildcard)
{
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(wildcard));
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        if (re.match(it.key().section(u'/', -1)).hasMatch() && it.value() > 0)
            return true;
    return false;
}

class DemoCatalogue : public ::testing::Test
{
  protected:
    // Read once for the whole suite from the delivery folder, and shared by every test.
    static void SetUpTestSuite() { rows = readCatalogue(rq::test::deliveryDir()); }
    static inline QMap<int, Row> rows;
};

} // namespace

// Families 1 to 7 must each have a model. Rows with ids above 999 must be family 4 and type 2,
// with a two-character minimum and both menu texts filled.
TEST_F(DemoCatalogue, HoldsEveryFamilyAndTheRowsTheFlowsName)
{
    QSet<int> families;
    for (const Row &r : std::as_const(rows))
        families.insert(r.family);
    for (int family = 1; family <= 7; ++family)
        EXPECT_TRUE(families.contains(family)) << "no model of family " << family;

    ASSERT_TRUE(rows.contains(156));
    EXPECT_EQ(rows[156].family, 7);
    EXPECT_TRUE(rows[156].parts.size() == 1 && rows[156].parts[0].first.endsWith(u"/TQL22Winpe.rar"_s));
    ASSERT_TRUE(rows.contains(158));
    EXPECT_TRUE(rows.contains(1) && rows[1].family == 5);
    // At least one model must carry two extra parts.
    EXPECT_TRUE(std::any_of(rows.cbegin(), rows.cend(), [](const Row &r) { return r.parts.size() == 2; }));

    for (const Row &r : std::as_const(rows)) {
        if (r.id <= 999)
            continue;
        EXPECT_EQ(r.family, 4) << r.id;
        EXPECT_EQ(r.type, 2) << r.id;
        EXPECT_EQ(r.minimum.size(), 2) << r.id;
        EXPECT_FALSE(r.menu.isEmpty() || r.forced.isEmpty()) << r.id;
    }

    // Every serial suffix is five characters long and leads to a model.
    rq::db::Connection db;
    // Every suffix must be five characters long and name an existing row; model 158 must be
    // reachable through one.
    db.SetConnectionString(Tdm::ConnectionString(rq::test::deliveryDir(), Tdm::CatalogueFileName));
    rq::db::Query suffixes(db, u"radical"_s);
    suffixes.SetSQL(u"select * from devicesRadical"_s);
    suffixes.Open();
    QSet<int> reached;
    for (; !suffixes.Eof(); suffixes.Next()) {
        EXPECT_EQ(suffixes.FieldByName(u"radical"_s).AsString().size(), 5);
        reached.insert(suffixes.FieldByName(u"Iddevice"_s).AsInteger());
    }
    EXPECT_TRUE(reached.contains(158));
    for (int id : std::as_const(reached))
        EXPECT_TRUE(rows.contains(id)) << id;
}

TEST_F(DemoCatalogue, EveryDigestIsThatOfTheFileServedAtItsUrl)
{
    // Anchored, so only exactly 32 upper-case hex digits pass.
    const QRegularExpression digest(u"^[0-9A-F]{32}$"_s);
    for (const Row &r : std::as_const(rows)) {
        QList<QPair<QString, QString>> files = r.parts;
        // The main firmware is checked with the same rules as its parts.
        files.prepend({r.url, r.md5});
        for (const auto &[url, md5] : files) {
            EXPECT_TRUE(url.startsWith(Server + u"/quelmora/"_s)) << url.toStdString();
            EXPECT_TRUE(digest.match(md5).hasMatch()) << url.toStdString();
            EXPECT_EQ(md5Of(served(url)), md5) << url.toStdString();
        }
        EXPECT_FALSE(QImage(served(r.picture)).isNull()) << r.picture.toStdString();
    }
}

TEST_F(DemoCatalogue, EachFirmwareHoldsWhatItsFlowLooksFor)
{
    for (const Row &r : std::as_const(rows)) {
        const auto entries = archiveEntries(served(r.url));
        SCOPED_TRACE(r.url.toStdString());
        ASSERT_FALSE(entries.isEmpty());
        // Each family must ship the file its flow opens. Families outside these cases only need a
        // non-empty archive.
        switch (r.family) {
        case 1:
        case 5:
            EXPECT_TRUE(holds(entries, u"*.pac"_s));
            break;
        case 3:
            EXPECT_TRUE(holds(entries, u"*.img"_s));
            break;
        case 2:
        case 6:
            EXPECT_TRUE(holds(entries, u"MT*.txt"_s));
            EXPECT_TRUE(holds(entries, u"DA_SWSEC*.*"_s));
            break;
        case 4: // onto the stick's root
            EXPECT_TRUE(std::any_of(entries.keyBegin(), entries.keyEnd(),
                                    [](const QString &name) { return !name.contains(u'/'); }));
            break;
        }
    }
    // The boot archive of model 156 must hold a non-empty boot image and UEFI loader at these
    // exact paths. value() gives 0 for a missing path, so EXPECT_GT fails.
    const auto boot = archiveEntries(served(rows[156].parts[0].first));
    EXPECT_GT(boot.value(u"sources/boot.wim"_s), 0);
    EXPECT_GT(boot.value(u"EFI/Boot/bootx64.efi"_s), 0);
}

TEST_F(DemoCatalogue, TheWebServicesTvListCarriesTheTvRows)
{
    QFile file(rq::test::deliveryDir() + u"UpdateDbTvs.txt"_s);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Every record ends with "#", so splitting leaves an empty last element, which is checked and
    // then skipped.
    const QStringList records = QString::fromUtf8(file.readAll()).split(u'#');
    EXPECT_EQ(records.last(), QString());
    int tvs = 0;
    for (const QString &record : records.mid(0, records.size() - 1)) {
        const QStringList f = record.split(u'$');
        // Each record has 14 fields separated by "$". Field 13 is the device id, and fields 1, 5,
        // 7, 11 and 12 must equal that row's description, minimum, url, menu and md5.
        ASSERT_EQ(f.size(), 14);
        // value() returns an empty Row for an unknown id, so the comparisons below fail for it.
        const Row r = rows.value(f[13].toInt());
        EXPECT_EQ(f[6], u"P"_s);
        EXPECT_EQ(f[1], r.description);
        EXPECT_EQ(f[7], r.url);
        EXPECT_EQ(f[12], r.md5);
        EXPECT_EQ(f[5], r.minimum);
        EXPECT_EQ(f[11], r.menu);
        ++tvs;
    }
    // The record count must equal the number of TV rows, those with ids above 999.
    EXPECT_EQ(tvs, std::count_if(rows.cbegin(), rows.cend(), [](const Row &r) { return r.id > 999; }));
}

TEST_F(DemoCatalogue, EveryBuildMakesTheSameFiles)
{
    // A staged catalogue outlives a rebuild of the served files: their digests must hold.
    QTemporaryDir again;
    // Builds the delivery again from the seed into a temporary folder with the same server.
    // Matching digests and parts show that a build makes the same files each time.
    rq::catalogue::buildDelivery(QStringLiteral(RQ_SEED_DIR), again.path(), Server);
    // The folder is given with a closing "/", in the same form as deliveryDir().
    const QMap<int, Row> rebuilt = readCatalogue(again.path() + u'/');
    ASSERT_EQ(rebuilt.keys(), rows.keys());
    for (const Row &r : std::as_const(rows)) {
        EXPECT_EQ(rebuilt[r.id].md5, r.md5) << r.id;
        EXPECT_EQ(rebuilt[r.id].parts, r.parts) << r.id;
    }
}
