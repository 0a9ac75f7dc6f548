/*
 * Matches file names against Windows-style wildcard masks and collects the matching files of a
 * folder tree. matchesMask makes a second try so that a mask ending in ".*" can match a name with
 * no dot. findFiles checks the folder first, then walk recurses through it, testing each entry
 * that is not walked with matchesMask.
 */
#include "system/controller/core/filesearch.h"

#include "platform/errors.h"

#include <QDir>

using namespace Qt::Literals::StringLiterals;

namespace rq::core {

namespace {

// * matches any run of characters, ? any one character; nothing else is special.
bool wildcardMatch(QStringView name, QStringView mask)
{
    // After a mismatch only the latest * is retried, taking one more name character each time:
    // "abc" against "a*c" fails b against c, so the * takes the b, and c then matches c.
    qsizetype n = 0, m = 0, starAt = -1, resumeAt = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == u'?' || mask[m].toCaseFolded() == name[n].toCaseFolded())) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == u'*') {
            starAt = m++;
            resumeAt = n;
        } else if (starAt >= 0) {
            m = starAt + 1;
            n = ++resumeAt;
        } else {
            return false;
        }
    }
    // Stars left at the end of the mask match the empty rest, so "ab" matches "ab*".
    while (m < mask.size() && mask[m] == u'*')
        ++m;
    return m == mask.size();
}

} // namespace

bool matchesMask(const QString &name, const QString &mask)
{
    if (wildcardMatch(name, mask))
        return true;
    // "README" against "*.*" fails the first match for want of a dot, then matches "*".
    return mask.endsWith(u".*"_s) && !name.contains(u'.') &&
           wildcardMatch(name, QStringView(mask).chopped(2));
}

namespace {

void walk(const QString &folder, const QString &mask, QStringList &found)
{
    const QDir dir(folder);
    const QFileInfoList entries = dir.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        // Hidden and system entries are listed too. A symbolic link to a folder is not entered;
        // its own name is matched like a file's.
        if (entry.isDir() && !entry.isSymLink())
            walk(entry.filePath(), mask, found);
        else if (matchesMask(entry.fileName(), mask))
            found << entry.filePath();
    }
}

} // namespace

QStringList findFiles(const QString &folder, const QString &mask)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        throw rq::Error(u"A pasta %1 não existe."_s.arg(folder));
    QStringList found;
    walk(QDir::cleanPath(folder), mask, found);
    return found;
}

} // namespace rq::core
