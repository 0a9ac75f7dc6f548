/*
 * Confines every machine read to one root folder. A Tree canonicalizes its root once. path()
 * refuses absolute names and "..", resolves links, and accepts only a result inside that root.
 * read, text, entries and keyValues all go through path(), so any refusal or missing file comes
 * back empty rather than as an error. The free functions build a fresh system Tree on each call,
 * so each call resolves the root anew.
 */
#include "platform/wmimachine.h"

#include "platform/environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace rq::machine {
namespace {

bool isWithin(const QString &canonical, const QString &root)
{
    // The slash check keeps "/srv/rootx" from passing as inside "/srv/root". A root of "/" holds
    // everything.
    return root == u"/"_s || canonical == root || canonical.startsWith(root + u'/');
}

// A value as /etc/os-release writes it: bare, or in double quotes with backslash
// escapes, or in single quotes taken as they stand.
QString unquoted(const QString &value)
{
    // Single quotes are stripped with no escape handling, so 'a\b' gives a\b.
    if (value.size() >= 2 && value.front() == u'\'' && value.back() == u'\'')
        return value.mid(1, value.size() - 2);
    if (value.size() < 2 || value.front() != u'"' || value.back() != u'"')
        return value;
    QString result;
    // Inside double quotes a backslash is dropped and the next character kept: "a\"b" gives a"b.
    // The i + 2 bound keeps a backslash just before the closing quote as a literal character.
    for (qsizetype i = 1; i + 1 < value.size(); ++i) {
        if (value.at(i) == u'\\' && i + 2 < value.size())
            ++i;
        result += value.at(i);
    }
    return result;
}

} // namespace

Tree::Tree(const QString &root)
    : m_root(QFileInfo(root).canonicalFilePath())
{
}

QString Tree::path(const QString &relative) const
{
    // A root that did not resolve makes every path empty, so nothing outside it is ever read.
    if (m_root.isEmpty() || relative.startsWith(u'/') || relative.split(u'/').contains(u".."_s))
        return {};
    const QString full = relative.isEmpty() ? m_root : env::withTrailingDelim(m_root) + relative;
    // canonicalFilePath resolves every link and is empty for a missing file, so a link leading out
    // of the root is caught by isWithin.
    const QString canonical = QFileInfo(full).canonicalFilePath();
    return !canonical.isEmpty() && isWithin(canonical, m_root) ? canonical : QString();
}

QByteArray Tree::read(const QString &relative) const
{
    const QString full = path(relative);
    if (full.isEmpty())
        return {};
    QFile file(full);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString Tree::text(const QString &relative) const
{
    return QString::fromUtf8(read(relative)).trimmed();
}

QStringList Tree::entries(const QString &relativeFolder) const
{
    const QString full = path(relativeFolder);
    if (full.isEmpty())
        return {};
    return QDir(full).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QHash<QString, QString> Tree::keyValues(const QString &relative, const QString &linePrefix) const
{
    QHash<QString, QString> values;
    const QStringList lines = QString::fromUtf8(read(relative)).split(u'\n');
    for (QString line : lines) {
        if (!line.startsWith(linePrefix))
            continue;
        line = line.mid(linePrefix.size()).trimmed();
        const qsizetype eq = line.indexOf(u'=');
        // Comment lines and lines with nothing before "=" are skipped. The prefix is removed
        // first, so "E:#x=1" is skipped too.
        if (eq <= 0 || line.startsWith(u'#'))
            continue;
        values.insert(line.left(eq).trimmed(), unquoted(line.mid(eq + 1).trimmed()));
    }
    return values;
}

Tree system()
{
    return Tree(env::sysroot());
}

Tree devices()
{
    return Tree(env::deviceRoot());
}

QString path(const QString &relative)
{
    return system().path(relative);
}

QByteArray read(const QString &relative)
{
    return system().read(relative);
}

QString text(const QString &relative)
{
    return system().text(relative);
}

QStringList entries(const QString &relativeFolder)
{
    return system().entries(relativeFolder);
}

QHash<QString, QString> keyValues(const QString &relative, const QString &linePrefix)
{
    return system().keyValues(relative, linePrefix);
}

} // namespace rq::machine
