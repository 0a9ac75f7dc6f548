/*
 * Stores received report rows as one compact JSON line each in a single file and reads them back.
 * append builds the whole line first, then under the shared mutex opens the file, trims a torn
 * last line, writes, flushes and fsyncs, and truncates back on any failure. rows reads the file
 * under the same mutex, ignores whatever follows the last line end and rebuilds each row from the
 * columns that rowFields lists.
 */
#include "tools/demoserver/systemlogrecord.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace rq::demo {
namespace {

using rq::core::RecebeSystemLogArgs;

// Cuts off a last line that lost its end in a crash, so the next row starts a line.
bool dropTornLine(QFile &file)
{
    const qint64 size = file.size();
    if (size == 0)
        return true;
    if (!file.seek(size - 1))
        return false;
    if (file.read(1) == "\n")
        return true;
    if (!file.seek(0))
        return false;
    const QByteArray all = file.readAll();
    // With no line end at all, lastIndexOf gives -1 and the file is cut to 0 bytes; with "a\nb" it
    // gives 1 and the file keeps its first 2 bytes.
    return file.resize(all.lastIndexOf('\n') + 1);
}

} // namespace

SystemLogRecord::SystemLogRecord(QString path)
    : m_path(std::move(path))
{
}

void SystemLogRecord::append(const RecebeSystemLogArgs &row)
{
    QJsonObject columns;
    for (const auto &[name, field] : RecebeSystemLogArgs::rowFields())
        columns.insert(QString::fromUtf16(name), row.*field);
    const QJsonObject record{{u"received"_s, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
                             {u"row"_s, columns}};
    const QByteArray line = QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';

    std::lock_guard lock(m_mutex);
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QFile file(m_path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append) || !dropTornLine(file))
        throw rq::Error(u"cannot open %1: %2"_s.arg(m_path, file.errorString()));
    // The size after trimming, so a failed write is rolled back to a file that still ends on a
    // line end.
    const qint64 before = file.size();
    const bool written = file.write(line) == line.size() && file.flush() && ::fsync(file.handle()) == 0;
    if (!written) {
        const QString why = file.errorString();
        file.resize(before);
        throw rq::Error(u"cannot store a row in %1: %2"_s.arg(m_path, why));
    }
}

QList<RecebeSystemLogArgs> SystemLogRecord::rows() const
{
    std::lock_guard lock(m_mutex);
    QFile file(m_path);
    QList<RecebeSystemLogArgs> rows;
    if (!file.open(QIODevice::ReadOnly))
        return rows;
    QList<QByteArray> lines = file.readAll().split('\n');
    lines.removeLast(); // after the last line end: empty, or a torn line
    for (const QByteArray &line : lines) {
        const QJsonObject columns = QJsonDocument::fromJson(line).object().value(u"row"_s).toObject();
        // A line that is not JSON, or has no "row" object, yields an empty object and is skipped
        // rather than read as an empty row.
        if (columns.isEmpty())
            continue;
        RecebeSystemLogArgs row;
        for (const auto &[name, field] : RecebeSystemLogArgs::rowFields())
            row.*field = columns.value(QString::fromUtf16(name)).toString();
        rows.append(row);
    }
    return rows;
}

} // namespace rq::demo
