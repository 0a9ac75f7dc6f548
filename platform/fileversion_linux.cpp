/*
 * Reads the version stamp back from a 64-bit ELF file: stampSection walks the section headers,
 * finds the section named .rq_fileversion through the section name table and returns its bytes,
 * and fileVersion keeps them only when they form four dot-separated numbers.
 */
#include "platform/fileversion.h"

#include <QFile>
#include <QRegularExpression>

#include <elf.h>

#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace rq {
namespace {

// The stamp's section of a 64-bit ELF file, read through its section headers.
QByteArray stampSection(QFile &file)
{
    Elf64_Ehdr header{};
    // Anything but a 64-bit ELF header with section headers of the expected size and a valid
    // name-table index yields no stamp.
    if (file.read(reinterpret_cast<char *>(&header), sizeof header) != sizeof header ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shstrndx >= header.e_shnum)
        return {};

    auto sectionHeader = [&](quint32 index, Elf64_Shdr &out) {
        return file.seek(qint64(header.e_shoff + quint64(index) * sizeof(Elf64_Shdr))) &&
               file.read(reinterpret_cast<char *>(&out), sizeof out) == sizeof out;
    };
    auto contents = [&](const Elf64_Shdr &section) -> QByteArray {
        // NOBITS sections have no bytes in the file, and a section above 1 MiB is not read.
        if (section.sh_type == SHT_NOBITS || section.sh_size > 1 << 20 ||
            !file.seek(qint64(section.sh_offset)))
            return {};
        return file.read(qint64(section.sh_size));
    };

    Elf64_Shdr names{};
    if (!sectionHeader(header.e_shstrndx, names))
        return {};
    const QByteArray nameTable = contents(names);
    for (quint32 i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr section{};
        if (!sectionHeader(i, section) || section.sh_name >= quint64(nameTable.size()))
            continue;
        if (qstrcmp(nameTable.constData() + section.sh_name, ".rq_fileversion") == 0)
            return contents(section);
    }
    return {};
}

} // namespace

QString fileVersion(const QString &filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString stamp = QString::fromLatin1(stampSection(file).constData());
    static const QRegularExpression fourParts(u"^\\d+\\.\\d+\\.\\d+\\.\\d+$"_s);
    return fourParts.match(stamp).hasMatch() ? stamp : QString();
}

QString runningProgramFile()
{
    return QFile::symLinkTarget(u"/proc/self/exe"_s);
}

} // namespace rq
