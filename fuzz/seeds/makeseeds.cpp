// Writes the seed corpora of the fuzz targets: small real inputs of every reader, made
// by the same writers the programs and the tests use, so that mutation starts from
// what the readers meet in the field. Run it from the project root after a change to
// a format:
//
//     cmake --build build --target rq-fuzz-seeds && build/fuzz/rq-fuzz-seeds fuzz
//
// Each seed is fuzz/<target>/corpus/seed-<name>; seeds of the same name are replaced,
// the corpus the fuzzers grew stays.

#include "platform/regfile.h"
#include "shared/updatelist.h"
#include "system/downloads/core/dsini.h"
#include "system/webservice/core/soapmessage.h"
#include "tests/support/rar4writer.h"
#include "tests/support/rar5writer.h"
#include "tests/support/zipfixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

// Set once by main from its one argument before any writer runs; every seed's path is built under
// it.
QString g_root;

// Makes the corpus folder with any missing parents, then writes the bytes as seed-<name>,
// replacing a seed of that name while leaving the fuzzers' own corpus files in place.
void seed(const QString &target, const QString &name, const QByteArray &bytes)
{
    const QString folder = g_root + u'/' + target + u"/corpus"_s;
    QDir().mkpath(folder);
    rq::test::writeFixture(folder + u"/seed-"_s + name, bytes);
}

// Turns a file that a real writer left on disk into seed bytes. A file that cannot be opened
// throws std::runtime_error, which main reports before exiting with 1.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

// Three updatelist seeds: a plain reply with CRLF lines and a blank line at its end, a malformed
// one, and a list made by updateListLine so that its layout follows the writer.
void updateLists()
{
    using rq::updates::updateListLine;
    seed(u"updatelist"_s, u"reply"_s,
         "RaverizivaQuelmora.qelr,12,0,\r\nVexlanDrivers.qelr,13,1,drivers\r\n"
         "Ferramentas.qelr,9,1,\r\n\r\n");
    // Mixed-case extension, spaces around a number, a tab, extra fields, a non-numeric version,
    // empty fields, a non-ASCII name and a bare CR give the parser its edge cases in one input.
    seed(u"updatelist"_s, u"reply-odd"_s,
         "a.QELR, 14 ,0\tx,y,z,ignored\nb.qelr,dez\n,,,\n\xc3\xa7.qelr,15\r");
    // Each entry's line is appended as UTF-8; the line ending comes from updateListLine itself.
    QByteArray list;
    for (const rq::updates::UpdateListEntry &entry :
         {rq::updates::UpdateListEntry{u"RaverizivaQuelmora.qelr"_s, u"0"_s, QString(), u"12"_s},
          rq::updates::UpdateListEntry{u"VexlanDrivers.qelr"_s, u"1"_s, u"drivers"_s, u"13"_s}})
        list += updateListLine(entry).toUtf8();
    seed(u"updatelist"_s, u"softwareupdate"_s, list);
}

void soapMessages()
{
    using namespace rq::core;
    // Responses come from buildSoapResponse, the same builder the loopback server uses, so these
    // seeds match what the client really receives.
    seed(u"soapmessage"_s, u"returnupdate"_s,
         buildSoapResponse(u"ReturnUpdate"_s, u"RaverizivaQuelmora.qelr,12,0,\r\nb.qelr,13,1,x\r\n"_s));
    seed(u"soapmessage"_s, u"recebesystemlog"_s, buildSoapResponse(u"RecebeSystemLog"_s, true));
    seed(u"soapmessage"_s, u"updatedbtvs"_s,
         buildSoapResponse(u"UpdateDbTvs"_s,
                           u"1$TV 32$A1B2C$x$y$z$0$1$2$3$4$5$6$7#2$TV 43$D4E5F$a$b$c$0$1$2$3$4$5$6$7#"_s));
    seed(u"soapmessage"_s, u"fault"_s, buildSoapFault(SoapFaultCode::Client, u"chave inválida"_s));
    // The argument values include an empty one and characters that XML must escape, plus CR, LF
    // and tab, so the parser meets entities and an empty element.
    seed(u"soapmessage"_s, u"request"_s,
         buildSoapRequest(u"RecebeSystemLog"_s, {{u"Key"_s, u"k"_s},
                                                 {u"macadress"_s, QString()},
                                                 {u"cd_nome"_s, u"João D'Ávila <&> \"x\"\r\n\t"_s}}));
    // Given as literal text: a non-empty Header and a nil return, for the response parser.
    seed(u"soapmessage"_s, u"nil-header"_s,
         "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
         "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><SOAP-ENV:Header><a>b</a></SOAP-ENV:Header>"
         "<SOAP-ENV:Body><NS1:ReturnUpdateResponse xmlns:NS1=\"urn:udmserver-Idmserver\">"
         "<return xsi:nil=\"true\"/></NS1:ReturnUpdateResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>");
}

// Records end in '#' and fields are split by '$'. "reply" holds two records and trailing text
// after the last '#', "failed" is a lone "0", and "short" has eight fields instead of fourteen.
void tvRecords()
{
    // Fourteen fields a record, field 6 "P" for a published one.
    seed(u"tvrecords"_s, u"reply"_s,
         "A1B2C$TV Vexlan 32$https://127.0.0.1/tv32.jpg$x$y$08$P$https://127.0.0.1/tv32.zip$z$"
         "Desligue a TV.$w$Menu > Atualizar$0123456789ABCDEF0123456789ABCDEF$1001#"
         "D4E5F$TV Vexlan 43$p$x$y$16$N$f$z$forced$w$menu$md5$1002#trailing");
    seed(u"tvrecords"_s, u"failed"_s, "0");
    seed(u"tvrecords"_s, u"short"_s, "A1B2C$TV$p$x$y$08$P$f#");
}

void downloadStates()
{
    // The folder and the state files in it are removed when dir is destroyed at the end of the
    // function, after every file has been read back into its seed.
    QTemporaryDir dir;
    // Writes s with writeDownloadState and seeds the file's exact bytes, so the reader starts from
    // the downloader's own format.
    const auto state = [&](const QString &name, const rq::core::DownloadState &s) {
        const QString file = dir.filePath(name);
        rq::core::writeDownloadState(file, s);
        seed(u"dsini"_s, name, fileBytes(file));
    };
    // Three pieces of 6291456 bytes sum to 18874368, the resource size: one finished, one at 1025
    // bytes and one not started.
    state(u"three-pieces"_s, {u"https://127.0.0.1:47443/firmwares/kotor7.zip"_s,
                              u"/home/u/Firmwares/kotor7.zip"_s,
                              18874368,
                              {{0, 6291456, 6291456}, {6291456, 6291456, 1025}, {12582912, 6291456, 0}}});
    // 4831838208 is more than 2^32 and the position 2415919104 is more than 2^31 - 1, so both
    // values need more than 32 bits to read back unchanged.
    state(u"large"_s,
          {u"https://127.0.0.1/f.iso"_s, u"C:\\f.iso"_s, 4831838208, {{2415919104, 2415919104, 7}}});
    // Hand-written in a looser form: a comment line, spaces around '=', a section in lower case,
    // negative sizes, a non-numeric position, and a Count of 2 with the second item incomplete.
    seed(u"dsini"_s, u"cut-to-32-bits"_s,
         "; left by an older program\r\n[Download]\r\nURL = https://x/f.zip \r\nLocalFile=f.zip\r\n\r\n"
         "[ResourceState]\r\nCount=2\r\nResourceSize=-1431655766\r\n[ResourceStateItem0]\r\n"
         "ResourcePos=0\r\nBytesToProceed=-1431655766\r\nBytesProceed=12\r\n[resourcestateitem1]\r\n"
         "resourcepos=abc\r\n");
}

void hives()
{
    // Built through create and serialize, so the text is exactly what the layer writes. It holds
    // quotes and a backslash in a string, a dword, an unnamed value containing a newline, and a
    // subkey.
    rq::regfile::Hive hive;
    auto &key = hive.create(u"Software\\Vexlan\\RaverizivaQuelmora"_s);
    key.values.append({u"ClientData"_s, rq::regfile::Value::Type::String, u"Jo\u00e3o \"x\" C:\\dir"_s, 0});
    key.values.append({u"TestMode"_s, rq::regfile::Value::Type::Dword, QString(), 1});
    key.values.append({QString(), rq::regfile::Value::Type::String, u"line\nbreak"_s, 0});
    hive.create(u"Software\\Vexlan\\RaverizivaQuelmora\\UpdateVersions"_s)
        .values.append({u"RaverizivaQuelmora"_s, rq::regfile::Value::Type::String, u"12"_s, 0});
    seed(u"regfile"_s, u"hive"_s, hive.serialize().toUtf8());
    // An export in the registry editor's own format, with a BOM, a comment, a default value, typed
    // hex values (one continued over two lines) and a key that has no values.
    seed(u"regfile"_s, u"exported"_s,
         "\xef\xbb\xbfWindows Registry Editor Version 5.00\r\n\r\n; a comment\r\n"
         "[HKEY_CURRENT_USER\\Software\\A]\r\n@=\"default\"\r\n\"Bin\"=hex:01,02,03,\\\r\n  04,05\r\n"
         "\"Multi\"=hex(7):61,00,00,00,00,00\r\n\"N\"=DWORD:0000ffff\r\n"
         "\"T\"=hex(1):41,00,42,00,00,00\r\n\r\n[HKEY_CURRENT_USER\\Software\\A\\B]\r\n");
}

void queries()
{
    // WQL texts with every comparison operator, quotes of both kinds, escaped backslashes and
    // lower-case keywords. Each is seeded under its index, 0 to 8.
    const QList<QByteArray> texts = {
        "SELECT AddressWidth FROM Win32_Processor",
        "SELECT CSName,RegisteredUser FROM Win32_OperatingSystem",
        "SELECT Caption,Ostype,Version FROM CIM_OperatingSystem",
        "SELECT MACAddress FROM Win32_NetworkAdapterConfiguration where IPEnabled=true",
        "SELECT Size,FreeSpace  FROM Win32_LogicalDisk where Caption =\"C:\"",
        "SELECT DriveType,FileSystem,Name,Size FROM Win32_LogicalDisk Where DriveType=2",
        "SELECT * FROM Win32_Process WHERE ProcessId >= 100 AND Name <> 'a\\'b' AND ParentProcessId != -1",
        "select deviceid from win32_pnpentity where DeviceID <= 'USB\\\\VID_0E8D' and DeviceID > \"\"",
        "SELECT Size FROM Win32_DiskDrive WHERE Size < '18446744073709551615' AND InterfaceType = 5",
    };
    for (qsizetype i = 0; i < texts.size(); ++i)
        seed(u"wql"_s, QString::number(i), texts[i]);
}

void zips()
{
    using rq::test::RawZipEntry;
    using rq::test::ZipEntry;
    QTemporaryDir dir;
    const auto zip = [&](const QString &name, const QList<ZipEntry> &entries) {
        const QString file = dir.filePath(name);
        rq::test::writeZip(file, entries);
        seed(u"zip"_s, name, fileBytes(file));
    };
    // A folder, a file inside it, a non-ASCII name with CRLF text, and a link entry.
    zip(u"tool"_s, {{u"SoftwareDrivers/"_s, {}, ZipEntry::Folder},
                    {u"SoftwareDrivers/dpinst64.exe"_s, QByteArray(300, 'x'), ZipEntry::File},
                    {u"leia-me ção.txt"_s, "Ol\xc3\xa1\r\n", ZipEntry::File},
                    {u"SoftwareDrivers/atalho"_s, "dpinst64.exe", ZipEntry::Link}});
    // Entry names and a link target that climb out of the extraction folder with "..".
    zip(u"escape"_s, {{u"a/../../fora.txt"_s, "x", ZipEntry::File}, {u"link"_s, "../..", ZipEntry::Link}});
    zip(u"backslashes"_s, {{u"dir\\sub\\file.bin"_s, QByteArray(1000, '\0'), ZipEntry::File}});
    // Built with rawZip instead of writeZip, so each entry's fields are set directly; 1u << 20 is
    // 1048576 and 5ull << 30 is 5368709120.
    seed(u"zip"_s, u"raw-lies"_s,
         rq::test::rawZip({RawZipEntry{"big.bin", "short", 0100644, false, 1u << 20, false},
                           RawZipEntry{"bad.bin", "crc", 0100644, true, std::nullopt, true}}));
    seed(u"zip"_s, u"raw-device"_s,
         rq::test::rawZip({RawZipEntry{"dev", {}, 020644, false, std::nullopt, false},
                           RawZipEntry{"huge", "x", 0100644, false, 5ull << 30, false}}));
}

void rars()
{
    using rq::test::Rar4Entry;
    using rq::test::Rar4Writer;
    using rq::test::Rar5Entry;
    using rq::test::Rar5Writer;
    // A plain RAR4 archive: a folder, a file under a backslash path, a text file and an archive
    // comment.
    seed(u"unrar"_s, u"rar4"_s,
         Rar4Writer()
             .folder("Firmwares")
             .file("Firmwares\\kotor7.img", QByteArray(200, 'k'))
             .file("readme.txt", "Leia\r\n")
             .comment("comentário do arquivo")
             .archive());
    // One archive carries the solid and locked main flags, a stub before the signature, and
    // entries with a Unicode name, a link target that climbs out, a bad CRC, encryption, and 1ull
    // << 33 = 8589934592 claimed as an unpacked size.
    Rar4Writer odd;
    odd.mainFlags(rq::test::Rar4Solid | rq::test::Rar4Locked)
        .prefix("MZ-self-extracting-stub")
        .add(Rar4Entry{.name = "n\xc3\xa3o.txt", .data = "unicode", .unicodeName = true})
        .add(Rar4Entry{.name = "link", .data = "../../etc", .link = true, .hostOS = 3})
        .add(Rar4Entry{.name = "bad", .data = "crc", .badCrc = true})
        .add(Rar4Entry{.name = "secret", .data = "plain", .encrypted = true})
        .add(Rar4Entry{.name = "claims", .data = "x", .method = 0x33, .unpackedSize = 1ull << 33});
    seed(u"unrar"_s, u"rar4-odd"_s, odd.archive());
    seed(u"unrar"_s, u"rar4-wrap"_s,
         Rar4Writer().add(Rar4Entry{.name = "loop", .data = "data", .wrapTo = 0}).archive());

    QTemporaryDir dir;
    // writeVolumes splits the archive into volumes named from "set"; only the first volume is
    // seeded.
    const QStringList volumes =
        Rar4Writer().file("split.bin", QByteArray(100, 's')).writeVolumes(dir.filePath(u"set"_s), 40);
    seed(u"unrar"_s, u"rar4-volume1"_s, fileBytes(volumes.first()));

    // The RAR5 counterpart of the plain RAR4 seed: a folder, a file inside it and a comment.
    seed(u"unrar"_s, u"rar5"_s,
         Rar5Writer()
             .folder("pasta")
             .file("pasta/arquivo.bin", QByteArray(150, 'r'))
             .comment("comentário")
             .archive());
    Rar5Writer odd5;
    odd5.add(Rar5Entry{.name = "bad", .data = "crc", .badCrc = true})
        .add(Rar5Entry{.name = "loop", .data = "d", .hostOS = 1, .wrapTo = -8});
    seed(u"unrar"_s, u"rar5-odd"_s, odd5.archive());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Exactly one argument, the fuzz folder, is accepted.
    if (argc != 2) {
        std::fprintf(stderr, "usage: rq-fuzz-seeds <the fuzz folder>\n");
        return 2;
    }
    g_root = QString::fromLocal8Bit(argv[1]);
    // The groups run in order; the first exception stops the rest, and the seeds already written
    // stay on disk.
    try {
        updateLists();
        soapMessages();
        tvRecords();
        downloadStates();
        hives();
        queries();
        zips();
        rars();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "rq-fuzz-seeds: %s\n", error.what());
        return 1;
    }
    return 0;
}
