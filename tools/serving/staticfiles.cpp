/*
 * Serves the files of a folder over httplib with single byte ranges and optional pacing.
 * resolveStaticPath turns a URL path into a canonical file path that stays within the root.
 * sendStaticFile opens the file, sets headers, lets answerRange pick the status and span through
 * byteSpan, then installs a content provider that reads the span in pieces, sleeping on the given
 * clock as paceWaitMs says when a rate is set.
 */
#include "tools/serving/staticfiles.h"

#include <httplib.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace rq::serving {
namespace {

// Largest piece read and handed to the sink per provider call, 256 KiB; a paced answer may use a
// smaller one.
constexpr qint64 kPiece = 256 * 1024;
// A paced answer goes out in about twenty writes a second, so its figures move smoothly.
constexpr qint64 kPacedWritesPerSecond = 20;
// Lower bound on a paced piece: at 40000 bytes per second the twentieth is 2000 bytes, raised to
// 4096.
constexpr qint64 kMinPacedPiece = 4 * 1024;

// The entry of `folder` named `name` without regard to case; the first in name order
// when several are, so the same request always gets the same file.
QString anyCaseEntry(const QString &folder, const QString &name)
{
    const QStringList entries = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return folder + u'/' + entry;
    }
    return {};
}

std::string contentType(const QString &file)
{
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix == u"jpg" || suffix == u"jpeg")
        return "image/jpeg";
    if (suffix == u"png")
        return "image/png";
    if (suffix == u"gif")
        return "image/gif";
    if (suffix == u"txt")
        return "text/plain; charset=utf-8";
    if (suffix == u"zip")
        return "application/zip";
    return "application/octet-stream";
}

std::string httpDate(const QDateTime &time)
{
    // The C locale keeps English day and month names whatever the system locale, as HTTP dates
    // need.
    return QLocale::c().toString(time.toUTC(), u"ddd, dd MMM yyyy hh:mm:ss 'GMT'"_s).toStdString();
}

} // namespace

std::optional<ByteSpan> byteSpan(qint64 a, qint64 b, qint64 size)
{
    // With size 100, (-1, 30) gives bytes 70 to 99 and (-1, 500) gives all 100; a suffix of 0 or
    // less, or an empty resource, has no bytes.
    if (a < 0) { // the last b bytes
        if (b <= 0 || size == 0)
            return std::nullopt;
        const qint64 first = std::max<qint64>(0, size - b);
        return ByteSpan{first, size - first};
    }
    if (a >= size)
        return std::nullopt;
    // An open or overlong end is clamped to the last byte: (10, -1) or (10, 500) with size 100
    // both give first 10, length 90.
    const qint64 last = (b < 0 || b >= size) ? size - 1 : b;
    return ByteSpan{a, last - a + 1};
}

StaticPath resolveStaticPath(const QString &root, const QString &path, const QStringList &anyCasePrefixes)
{
    if (!path.startsWith(u'/') || path.contains(u'\\') || path.contains(QChar(u'\0')))
        return {StaticPath::Refused, {}};
    QStringList segments = path.split(u'/', Qt::SkipEmptyParts);
    if (segments.contains(u".."_s))
        return {StaticPath::Refused, {}};
    segments.removeAll(u"."_s);

    const QString base = QFileInfo(root).canonicalFilePath();
    // A root that does not exist answers Missing, not Refused.
    if (base.isEmpty())
        return {};
    const bool anyCase =
        std::any_of(anyCasePrefixes.begin(), anyCasePrefixes.end(),
                    [&](const QString &prefix) { return path.startsWith(prefix, Qt::CaseInsensitive); });
    QString current = base;
    for (const QString &segment : segments) {
        const QString exact = current + u'/' + segment;
        // The exact name is tried first; the case-insensitive scan of the folder runs only when it
        // does not exist.
        if (QFileInfo::exists(exact))
            current = exact;
        else if (const QString other = anyCase ? anyCaseEntry(current, segment) : QString(); !other.isEmpty())
            current = other;
        else
            return {};
    }
    const QFileInfo info(current);
    const QString canonical = info.canonicalFilePath();
    // Canonical paths resolve symbolic links, so a link inside root that points elsewhere fails
    // this prefix test.
    if (canonical != base && !canonical.startsWith(base + u'/'))
        return {StaticPath::Refused, {}};
    if (!info.isFile())
        return {};
    return {StaticPath::Found, canonical};
}

std::optional<ByteSpan> answerRange(const httplib::Request &in, httplib::Response &out, qint64 size,
                                    bool applies)
{
    // The request is not const where it lives.
    auto &ranges = const_cast<httplib::Request &>(in).ranges;
    // Only a single range is honoured; none, several or one that applies excludes gives the whole
    // resource as span 0 to size.
    const bool one = applies && ranges.size() == 1;
    const auto range = one ? ranges.front() : httplib::Range{};
    ranges.clear();
    if (!one)
        return ByteSpan{0, size};
    const std::optional<ByteSpan> part = byteSpan(range.first, range.second, size);
    if (!part) {
        out.status = 416;
        out.set_header("Content-Range", "bytes */" + std::to_string(size));
        out.set_content(std::string(), "text/plain");
        return std::nullopt;
    }
    out.status = 206;
    out.set_header("Content-Range", "bytes " + std::to_string(part->first) + '-' +
                                        std::to_string(part->first + part->length - 1) + '/' +
                                        std::to_string(size));
    return part;
}

qint64 paceWaitMs(qint64 bytesPerSecond, qint64 sent, qint64 elapsedMs)
{
    if (bytesPerSecond <= 0)
        return 0;
    // At 100000 bytes per second, 250000 bytes sent are due at 2500 ms: after 2000 ms elapsed the
    // wait is 500 ms, after 3000 ms it is 0.
    const qint64 dueMs = qint64(double(sent) * 1000.0 / double(bytesPerSecond));
    return std::max<qint64>(0, dueMs - elapsedMs);
}

void sendStaticFile(const httplib::Request &in, httplib::Response &out, const QString &file,
                    qint64 bytesPerSecond, rq::Clock &clock)
{
    // Shared so that the file stays open for as long as the content provider runs, after this
    // function has returned.
    auto content = std::make_shared<QFile>(file);
    if (!content->open(QIODevice::ReadOnly)) {
        out.status = 404;
        out.set_content("not found", "text/plain");
        return;
    }
    const qint64 size = content->size();
    const std::string type = contentType(file);
    out.set_header("Accept-Ranges", "bytes");
    out.set_header("Last-Modified", httpDate(QFileInfo(file).lastModified()));

    out.status = 200;
    const std::optional<ByteSpan> part = answerRange(in, out, size);
    if (!part)
        return;
    const ByteSpan span = *part;
    if (span.length == 0) {
        out.set_content(std::string(), type);
        return;
    }
    const qint64 piece = bytesPerSecond > 0
                             ? std::clamp(bytesPerSecond / kPacedWritesPerSecond, kMinPacedPiece, kPiece)
                             : kPiece;
    // The pacing start is taken at the first provider call, so time before the body goes out does
    // not count; the shared optional carries it between calls.
    auto started = std::make_shared<std::optional<quint32>>();
    out.set_content_provider(
        size_t(span.length), type,
        [content, base = span.first, piece, bytesPerSecond, &clock, started](size_t offset, size_t length,
                                                                             httplib::DataSink &sink) {
            if (bytesPerSecond > 0) {
                if (!*started)
                    *started = clock.tickCount();
                const quint32 elapsed = rq::ticksBetween(**started, clock.tickCount());
                if (const qint64 wait = paceWaitMs(bytesPerSecond, qint64(offset), elapsed))
                    clock.sleep(quint32(wait));
            }
            // offset counts from the start of the span, so base is added to reach the position in
            // the file.
            if (!content->seek(base + qint64(offset)))
                return false;
            const QByteArray bytes = content->read(std::min<qint64>(qint64(length), piece));
            // An empty read or a failed write returns false, which ends the response.
            return !bytes.isEmpty() && sink.write(bytes.constData(), size_t(bytes.size()));
        });
}

} // namespace rq::serving
