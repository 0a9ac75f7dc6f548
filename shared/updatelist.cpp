/*
 * Reads and writes the comma-separated update lists and derives the names taken from them.
 * readListLines splits a file into lines, listFields cuts each line into exactly four fields, and
 * readUpdateList turns those fields into entries. updateListLine writes an entry back in the same
 * field order.
 */
#include "shared/updatelist.h"

#include "platform/errors.h"

#include <QFile>

using namespace Qt::Literals::StringLiterals;

namespace rq::updates {

QStringList listFields(QStringView line)
{
    QStringList fields;
    qsizetype pos = 0;
    // The loop always yields exactly ListFieldCount fields. Examples: "a,b" gives "a", "b", "",
    // ""; "a\tb,c" gives "a", "b", "c", "".
    while (fields.size() < ListFieldCount) {
        const qsizetype start = pos;
        while (pos < line.size() && line[pos] != u',' && line[pos].unicode() >= 32)
            ++pos;
        fields.append(line.mid(start, pos - start).toString());
        if (pos < line.size())
            ++pos; // the character that ended the field belongs to no field
    }
    return fields;
}

QStringList readListLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw rq::Error(u"Não foi possível ler a lista \"%1\": %2"_s.arg(path, file.errorString()));
    QStringList lines = QString::fromLocal8Bit(file.readAll()).split(u'\n');
    // An empty file splits into one empty line, which is removed here, so the result is an empty
    // list.
    if (lines.last().isEmpty())
        lines.removeLast();
    for (QString &line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    return lines;
}

QList<UpdateListEntry> readUpdateList(const QString &path)
{
    QList<UpdateListEntry> entries;
    for (const QString &line : readListLines(path)) {
        const QStringList f = listFields(line);
        // listFields always returns four fields, so indexes 0 to 3 are always valid.
        entries.append({f[0], f[1], f[2], f[3]});
    }
    return entries;
}

QString updateListLine(const UpdateListEntry &entry)
{
    return entry.file + u',' + entry.destination + u',' + entry.extractDir + u',' + entry.version + u"\r\n"_s;
}

QString versionValueName(const QString &archiveName)
{
    // For example, "pack.qelr" becomes "pack".
    return QString(archiveName).remove(u".qelr"_s, Qt::CaseSensitive);
}

bool isBareFileName(const QString &name)
{
    if (name.isEmpty() || name == u"."_s || name == u".."_s)
        return false;
    return !name.contains(u'/') && !name.contains(u'\\') && !name.contains(u':');
}

} // namespace rq::updates
