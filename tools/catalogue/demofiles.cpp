/*
 * Makes the demo firmware files and driver packages from their names alone, with nothing taken
 * from the clock or from randomness, so every build gives the same bytes. imageBytes seeds a
 * xorshift generator with stableHash of the name. contents picks, by device family, which entries
 * an archive holds, and firmwareFile chooses ZIP, RAR or a bare image by the file's suffix. ZIP
 * goes through libarchive into memory; RAR 4 blocks are put together by hand with zlib's CRC-32,
 * and every entry carries the fixed entry time. infFile writes the driver text files.
 */
#include "tools/catalogue/demofiles.h"

#include "platform/errors.h"
#include "system/controller/core/devicefamilies.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

using namespace Qt::Literals::StringLiterals;

namespace rq::catalogue {

namespace {

// A kibibyte; sizes below are given as multiples of it.
constexpr qsizetype KiB = 1024;

// Every entry carries the same time, so the archives come out the same at every build.
constexpr time_t EntryTime = 1709294400; // 2024-03-01 12:00:00 UTC
// The fixed entry time packed as RAR 4 stores it: the DOS date in the high 16 bits, the time of
// day in the low 16 bits.
constexpr quint32 EntryDosTime = (quint32((2024 - 1980) << 9 | 3 << 5 | 1) << 16) | (12u << 11);

QByteArray text(const QString &s)
{
    // Text files get Windows line ends; the inputs hold bare "\n" only, so nothing is doubled.
    return s.toUtf8().replace("\n", "\r\n");
}

QString mediaTekChip(const QString &base)
{
    // The first "MT" followed by four digits in the base name, such as "MT6580" from
    // "X_MT6580_v2"; a name without one gets the fallback chip.
    const QRegularExpressionMatch m = QRegularExpression(u"MT\\d{4}"_s).match(base);
    return m.hasMatch() ? m.captured() : u"MT6765"_s;
}

QByteArray scatterFile(const QString &chip, const QString &base)
{
    QString s = u"############################################################\n"
                u"# General setting\n"
                u"############################################################\n"
                u"- general: MTK_PLATFORM_CFG\n"
                u"  info:\n"
                u"    - config_version: V1.1.2\n"
                u"      platform: %1\n"
                u"      project: %2\n"
                u"      storage: EMMC\n"
                u"      boot_channel: MSDC_0\n"
                u"      block_size: 0x20000\n"_s.arg(chip, base.toLower());
    // Three partitions, numbered SYS0 to SYS2 in this order, each naming the image file the
    // archive holds beside the scatter file.
    const struct
    {
        QString name;
        QString file;
        QString address;
    } partitions[] = {{u"preloader"_s, u"preloader.bin"_s, u"0x0"_s},
                      {u"boot"_s, u"boot.img"_s, u"0x3d80000"_s},
                      {u"system"_s, u"system.img"_s, u"0x9d80000"_s}};
    int index = 0;
    for (const auto &p : partitions) {
        s += u"- partition_index: SYS%1\n"
             u"  partition_name: %2\n"
             u"  file_name: %3\n"
             u"  is_download: true\n"
             u"  linear_start_addr: %4\n"_s.arg(index++)
                 .arg(p.name, p.file, p.address);
    }
    return text(s);
}

// The model of the typical run comes with a firmware that takes the demo server's paced
// download several seconds, long enough to watch its figures move and to stop it halfway.
qsizetype spreadtrumImageSize(const QString &base)
{
    // The typical run's model gets 24 MiB; every other model of the family gets 1.5 MiB.
    return base == u"Kotor7_SPD_V4.1"_s ? 24 * 1024 * KiB : 1536 * KiB;
}

// `base` is the file name without its last suffix, so "Kotor7_SPD_V4.1.zip" gives
// "Kotor7_SPD_V4.1". Entry paths differ by family: some sit in a folder named `base`, others at
// the archive's root.
QList<ArchiveEntry> contents(int family, const QString &base)
{
    switch (family) {
    case rq::core::SpreadtrumFamily: // over a serial port
        return {{base + u'/' + base + u".pac"_s, imageBytes(base + u".pac"_s, spreadtrumImageSize(base))},
                {base + u"/leia-me.txt"_s,
                 text(u"%1\nFirmware para regravação com a ferramenta da Spreadtrum.\n"_s.arg(base))}};
    case rq::core::FeaturePhoneFamily:
        return {{base + u".pac"_s, imageBytes(base + u".pac"_s, 640 * KiB)}};
    case rq::core::RockchipFamily:
        return {{u"update.img"_s, imageBytes(base + u"/update.img"_s, 2048 * KiB)},
                {u"parameter.txt"_s, text(u"FIRMWARE_VER: %1\nMACHINE_MODEL: %1\nMANUFACTURER: Vexlan\n"
                                          u"CMDLINE: mtdparts=rk29xxnand:0x2000@0x2000(uboot),"
                                          u"0x80000@0x4000(boot),-@0x84000(system)\n"_s.arg(base))}};
    case rq::core::MediaTekDownloadFamily:
    case rq::core::MediaTekFamily: {
        const QString chip = mediaTekChip(base);
        return {{base + u'/' + chip + u"_Android_scatter.txt"_s, scatterFile(chip, base)},
                {base + u"/DA_SWSEC.bin"_s, imageBytes(base + u"/DA_SWSEC.bin"_s, 96 * KiB)},
                {base + u"/preloader.bin"_s, imageBytes(base + u"/preloader.bin"_s, 128 * KiB)},
                {base + u"/boot.img"_s, imageBytes(base + u"/boot.img"_s, 512 * KiB)},
                {base + u"/system.img"_s, imageBytes(base + u"/system.img"_s, 1536 * KiB)}};
    }
    case rq::core::TvFamily: // unpacked onto the stick's root
        return {{base + u"_upgrade.bin"_s, imageBytes(base + u"_upgrade.bin"_s, 1536 * KiB)},
                {u"version.txt"_s, text(u"%1\nNão renomeie nem mova este arquivo.\n"_s.arg(base))}};
    case rq::core::NotebookFamily: // the data partition's files, copied without folders
        return {{u"Recovery/install.wim"_s, imageBytes(base + u"/install.wim"_s, 2048 * KiB)},
                {u"Recovery/oem.cmd"_s, text(u"@echo off\nrem %1\nwpeinit\n"_s.arg(base))}};
    default:
        return {{base + u".bin"_s, imageBytes(base + u".bin"_s, 512 * KiB)}};
    }
}

// The notebook's boot partition, extracted with its folders.
QList<ArchiveEntry> bootArchive()
{
    // Entries keep their folders, and each image is named under "winpe/" so its bytes differ from
    // the data archive's.
    return {{u"bootmgr"_s, imageBytes(u"winpe/bootmgr"_s, 64 * KiB)},
            {u"boot/BCD"_s, imageBytes(u"winpe/BCD"_s, 16 * KiB)},
            {u"EFI/Boot/bootx64.efi"_s, imageBytes(u"winpe/bootx64.efi"_s, 128 * KiB)},
            {u"sources/boot.wim"_s, imageBytes(u"winpe/boot.wim"_s, 1024 * KiB)}};
}

void put16(QByteArray &out, quint32 v)
{
    // Little-endian: 0x1234 is written as 0x34 then 0x12.
    out.append(char(v & 0xff)).append(char(v >> 8 & 0xff));
}

void put32(QByteArray &out, quint32 v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

// A RAR 4 block: its header CRC is the low half of the CRC-32 of the header after it.
void rarBlock(QByteArray &out, const QByteArray &header, const QByteArray &data = {})
{
    // Only the header is covered; the data after it is checked through the file header's own CRC
    // field.
    const quint32 crc =
        quint32(crc32(0, reinterpret_cast<const Bytef *>(header.constData()), uInt(header.size())));
    put16(out, crc & 0xffff);
    out.append(header).append(data);
}

} // namespace

quint64 stableHash(const QString &name)
{
    // The result is never 0, because a zero state would keep the xorshift steps in imageBytes at
    // zero forever.
    quint64 hash = 1469598103934665603ull; // FNV-1a: the same at every build, unlike qHash
    for (const char c : name.toUtf8()) {
        hash ^= quint8(c);
        hash *= 1099511628211ull;
    }
    return hash ? hash : 1;
}

QByteArray imageBytes(const QString &name, qsizetype size)
{
    // The header is a fixed prefix, the name and a NUL; when size is smaller than that, the header
    // alone is returned.
    QByteArray out = (u"VXLFW\x1a"_s + name + QChar(0)).toUtf8();
    out.reserve(size);
    quint64 state = stableHash(name);
    // Each pass first advances the state to choose a run of up to 4 KiB; the last run is cut to
    // what is left of size.
    while (out.size() < size) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        const qsizetype run = std::min<qsizetype>(size - out.size(), 4 * KiB);
        // About one run in four is left as zeros, as in erased flash, which also lets the archives
        // compress.
        if (state % 4 == 0) { // erased flash
            out.append(run, '\0');
            continue;
        }
        // Each state step gives eight bytes, lowest byte first; the inner bound stops at the end
        // of a short last run.
        for (qsizetype i = 0; i < run; i += 8) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            for (qsizetype b = 0; b < 8 && i + b < run; ++b)
                out.append(char(state >> (8 * b)));
        }
    }
    return out;
}

QByteArray zipArchive(const QList<ArchiveEntry> &entries)
{
    QByteArray out;
    archive *a = archive_write_new();
    archive_write_set_format_zip(a);
    // With 0 bytes per block, libarchive writes without padding the output up to a block size.
    archive_write_set_bytes_per_block(a, 0);
    // The write callback appends each chunk to `out` and reports it all as written.
    const auto write = [](archive *, void *client, const void *buffer, size_t length) -> la_ssize_t {
        static_cast<QByteArray *>(client)->append(static_cast<const char *>(buffer), qsizetype(length));
        return la_ssize_t(length);
    };
    bool ok = archive_write_open2(a, &out, nullptr, write, nullptr, nullptr) == ARCHIVE_OK;
    for (const ArchiveEntry &e : entries) {
        if (!ok)
            break;
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname_utf8(entry, e.name.toUtf8().constData());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, e.executable ? 0755 : 0644);
        archive_entry_set_size(entry, e.data.size());
        archive_entry_set_mtime(entry, EntryTime, 0);
        // A short data write counts as failure, like a failed header.
        ok = archive_write_header(a, entry) == ARCHIVE_OK &&
             archive_write_data(a, e.data.constData(), size_t(e.data.size())) == e.data.size();
        archive_entry_free(entry);
    }
    // The archive is closed even after a failure, and the error text is read before the handle is
    // freed.
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    const QString error = QString::fromUtf8(archive_error_string(a));
    archive_write_free(a);
    if (!ok)
        throw Error(u"Cannot write a ZIP archive: "_s + error);
    return out;
}

QByteArray rarArchive(const QList<ArchiveEntry> &entries)
{
    QByteArray out("Rar!\x1a\x07\x00", 7);

    QByteArray main;
    main.append(char(0x73)); // archive header
    put16(main, 0);          // flags
    // 13 bytes: CRC 2, type 1, flags 2, size 2, then 2 and 4 reserved bytes.
    put16(main, 13);         // header size
    put16(main, 0);
    put32(main, 0);
    rarBlock(out, main);

    for (const ArchiveEntry &e : entries) {
        const QByteArray name = e.name.toUtf8();
        QByteArray file;
        file.append(char(0x74));
        put16(file, 0x8000); // data follows the header
        // The fixed fields take 32 bytes, from the CRC to the attributes, and the name follows
        // them.
        put16(file, quint32(32 + name.size()));
        // Stored data is packed and unpacked alike; the 32-bit fields hold entries below 4 GiB.
        put32(file, quint32(e.data.size())); // packed
        put32(file, quint32(e.data.size())); // unpacked
        file.append(char(3));                // made on Unix: "/" between folders
        put32(file,
              quint32(crc32(0, reinterpret_cast<const Bytef *>(e.data.constData()), uInt(e.data.size()))));
        put32(file, EntryDosTime);
        file.append(char(20));   // version needed: 2.0
        file.append(char(0x30)); // stored
        put16(file, quint32(name.size()));
        // The permissions written as the file's Unix attributes.
        put32(file, 0100644); // Unix mode
        file.append(name);
        rarBlock(out, file, e.data);
    }

    QByteArray end;
    end.append(char(0x7b));
    // The end block: a 7-byte header with no data after it.
    put16(end, 0x4000);
    put16(end, 7);
    rarBlock(out, end);
    return out;
}

QByteArray firmwareFile(int family, const QString &fileName, bool mainFile)
{
    const QFileInfo info(fileName);
    const QString base = info.completeBaseName();
    const QString ext = info.suffix().toLower();
    if (ext == u"zip"_s)
        return zipArchive(mainFile ? contents(family, base) : contents(0, base));
    if (ext == u"rar"_s)
        return rarArchive(family == rq::core::NotebookFamily && !mainFile ? bootArchive()
                                                                          : contents(family, base));
    // Any other suffix gives a 768 KiB image named by the whole file name.
    return imageBytes(fileName, 768 * KiB);
}

namespace {

QByteArray infFile(const QString &description, const QString &deviceClass, const QString &classGuid,
                   const QString &hardwareId)
{
    // One line per array element; the empty strings give blank lines between the sections.
    const QString lines[] = {
        u"; "_s + description,
        u"[Version]"_s,
        u"Signature=\"$Windows NT$\""_s,
        u"Class="_s + deviceClass,
        u"ClassGuid="_s + classGuid,
        u"Provider=%Vexlan%"_s,
        u"DriverVer=03/09/2026,1.0.0.0"_s,
        QString(),
        u"[Manufacturer]"_s,
        u"%Vexlan%=Vexlan,NTamd64,NTx86"_s,
        QString(),
        u"[Vexlan.NTamd64]"_s,
        u"%Device%=Install,"_s + hardwareId,
        QString(),
        u"[Vexlan.NTx86]"_s,
        u"%Device%=Install,"_s + hardwareId,
        QString(),
        u"[Strings]"_s,
        u"Vexlan=\"Vexlan Eletrônicos\""_s,
        u"Device=\""_s + description + u'"',
    };
    QByteArray out;
    for (const QString &line : lines)
        out += line.toUtf8() + "\r\n";
    return out;
}

} // namespace

QList<ArchiveEntry> driverPackages()
{
    // Both serial variants share this class and hardware ID and differ only in description and
    // folder.
    const QString ports = u"Ports"_s, portsGuid = u"{4D36E978-E325-11CE-BFC1-08002BE10318}"_s;
    return {
        {u"Android/vexlan_adb.inf"_s,
         infFile(u"Vexlan Android ADB Interface"_s, u"AndroidUsbDeviceClass"_s,
                 u"{3F966BD9-FA04-4ec5-991C-D326973B5128}"_s, u"USB\\VID_18D1&PID_4EE7&MI_01"_s)},
        {u"Serial/win7/vexlan_serial.inf"_s,
         infFile(u"Vexlan USB Serial Port (Windows 7)"_s, ports, portsGuid, u"USB\\VID_1782&PID_4D00"_s)},
        {u"Serial/win10/vexlan_serial.inf"_s,
         infFile(u"Vexlan USB Serial Port"_s, ports, portsGuid, u"USB\\VID_1782&PID_4D00"_s)},
    };
}

} // namespace rq::catalogue
