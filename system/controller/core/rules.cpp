/*
 * Gathers small controller rules: integer rounding of ties to even, a plain e-mail check, the file
 * name and request form of download URLs, and a file's MD5 as uppercase hex, read in 256 KiB
 * chunks through Md5.
 */
#include "system/controller/core/rules.h"

#include "platform/errors.h"
#include "system/controller/core/md5.h"

#include <QFile>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace rq::core {

quint64 roundHalfEven(quint64 value, quint64 divisor)
{
    const quint64 quotient = value / divisor;
    const quint64 twiceRest = (value % divisor) * 2;
    // Ties go to the even quotient: 5/2 gives 2, 7/2 gives 4, and 7/4 (remainder 3) gives 2.
    // divisor must not be 0.
    if (twiceRest > divisor || (twiceRest == divisor && quotient % 2 == 1))
        return quotient + 1;
    return quotient;
}

namespace {

bool emailCharactersOnly(QStringView part)
{
    for (QChar c : part) {
        const char16_t u = c.unicode();
        // Only ASCII letters, digits, '-', '.' and '_' pass; any other character rejects,
        // including a second '@' in the domain.
        const bool ok = u == u'-' || u == u'.' || u == u'_' || (u >= u'0' && u <= u'9') ||
                        (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

bool IsValidEmail(const QString &value)
{
    const qsizetype at = value.indexOf(u'@');
    if (at < 0)
        return false;
    const QStringView local = QStringView(value).left(at);
    const QStringView domain = QStringView(value).mid(at + 1);
    if (local.isEmpty() || domain.size() < 5)
        return false;
    const qsizetype dot = domain.indexOf(u'.');
    // The first dot's 1-based position must be at most the domain's length minus 2.
    if (dot < 0 || dot + 1 > domain.size() - 2)
        return false;
    return emailCharactersOnly(local) && emailCharactersOnly(domain);
}

QString ExtractFileNameFromURL(const QString &url)
{
    QString path = url;
    path.replace(u"http://"_s, u"c:\\"_s, Qt::CaseInsensitive);
    path.replace(u"https://"_s, u"c:\\"_s, Qt::CaseInsensitive);
    path.replace(u'/', u'\\');
    const qsizetype cut = qMax(path.lastIndexOf(u'\\'), path.lastIndexOf(u':'));
    return path.mid(cut + 1);
}

QString RequestUrl(const QString &url)
{
    // Only spaces are escaped and backslashes turned into slashes; nothing else is encoded.
    return QString(url).replace(u' ', u"%20"_s).replace(u'\\', u'/');
}

QString MD5File(const QString &fileName)
{
    // A folder of that name is no file either: it matches no catalogue MD5.
    if (!QFileInfo(fileName).isFile())
        return {};
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw rq::Error(u"Não foi possível abrir o arquivo %1: %2"_s.arg(fileName, file.errorString()));
    Md5 hash;
    // Larger than QFile's own buffer, so each read goes straight into this one.
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(buffer.data(), buffer.size());
        if (n < 0)
            throw rq::Error(u"Não foi possível ler o arquivo %1: %2"_s.arg(fileName, file.errorString()));
        if (n == 0)
            break;
        hash.addData(QByteArrayView(buffer.constData(), n));
    }
    // The result is 32 uppercase hex digits, the form compared against catalogue MD5s.
    return QString::fromLatin1(hash.result().toHex().toUpper());
}

} // namespace rq::core
