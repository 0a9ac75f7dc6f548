// The parts of starting a program that read like Windows on every platform: how a
// parameter text is split into arguments, and which file a name stands for.
#include "platform/process.h"

#include "platform/environment.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace rq {
namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

qsizetype skipBlanks(const QString &text, qsizetype i)
{
    while (i < text.size() && isBlank(text[i]))
        ++i;
    return i;
}

// One argument from `i` on, by the runtime's rules; `i` ends on the blank after it.
QString nextArgument(const QString &text, qsizetype &i)
{
    QString arg;
    bool quoted = false;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c == u'\\') {
            qsizetype n = 0;
            while (i < text.size() && text[i] == u'\\') {
                ++n;
                ++i;
            }
            if (i < text.size() && text[i] == u'"') {
                arg += QString(n / 2, u'\\');
                if (n % 2 == 1) {
                    arg += u'"';
                    ++i;
                }
                // with an even count the quote is handled as a quote below
            } else {
                arg += QString(n, u'\\');
            }
            continue;
        }
        if (c == u'"') {
            if (quoted && i + 1 < text.size() && text[i + 1] == u'"') {
                arg += u'"';
                i += 2;
                continue;
            }
            quoted = !quoted;
            ++i;
            continue;
        }
        if (!quoted && isBlank(c))
            break;
        arg += c;
        ++i;
    }
    return arg;
}

QStringList splitFrom(const QString &text, qsizetype i)
{
    QStringList result;
    for (i = skipBlanks(text, i); i < text.size(); i = skipBlanks(text, i))
        result.append(nextArgument(text, i));
    return result;
}

// `name` in `folder`: the exact name first, else the first entry that matches it
// without regard to case (in name order, so that the choice does not depend on the
// file system's listing order).
QString matchInFolder(const QString &folder, const QString &name)
{
    if (folder.isEmpty() || name.isEmpty())
        return {};
    const QDir dir(folder);
    const QFileInfo exact(dir.filePath(name));
    if (exact.isFile())
        return exact.filePath();
    // No name filter: it would read brackets and stars in the name as wildcards.
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    }
    return {};
}

} // namespace

QStringList splitArguments(const QString &text)
{
    return splitFrom(text, 0);
}

QString quoteArgument(const QString &text)
{
    QString out = u"\""_s;
    qsizetype backslashes = 0;
    for (const QChar c : text) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        out += QString(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
        backslashes = 0;
        out += c;
    }
    return out + QString(backslashes * 2, u'\\') + u'"';
}

QStringList splitCommandLine(const QString &line)
{
    qsizetype i = skipBlanks(line, 0);
    if (i >= line.size())
        return {};
    QString program;
    bool quoted = false;
    for (; i < line.size() && (quoted || !isBlank(line[i])); ++i) {
        if (line[i] == u'"')
            quoted = !quoted;
        else
            program += line[i];
    }
    QStringList result{program};
    result += splitFrom(line, i);
    return result;
}

QString findProgram(const QString &file, const QString &workingDir)
{
    if (file.isEmpty())
        return {};
    const QString base = workingDir.isEmpty() ? QDir::currentPath() : workingDir;
    if (file.contains(env::PathDelim)) {
        const QFileInfo path(QDir(base).filePath(file));
        return matchInFolder(path.path(), path.fileName());
    }
    QStringList folders{base, env::specialFolder(env::Windows) + u"/system32"_s};
    folders += qEnvironmentVariable("PATH").split(u':', Qt::SkipEmptyParts);
    for (const QString &folder : folders) {
        const QString found = matchInFolder(folder, file);
        if (!found.isEmpty())
            return found;
    }
    return {};
}

StartInfo::StartInfo(QString program, const QString &parameters, QString folder, bool hiddenWindow)
    : file(std::move(program))
    , arguments(splitArguments(parameters))
    , workingDir(std::move(folder))
    , hidden(hiddenWindow)
{
}

StartInfo StartInfo::withArguments(QString file, QStringList arguments, QString workingDir, bool hidden)
{
    StartInfo info(std::move(file), {}, std::move(workingDir), hidden);
    info.arguments = std::move(arguments);
    return info;
}

} // namespace rq
