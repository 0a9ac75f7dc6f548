/*
 * Parses an INI file into a list of lines, each a section header, a key line or anything else kept
 * as read, so that save() writes back unchanged the lines it never touched. Every key line records
 * the section in force where it was read, and that is how lookups find it. Reads and writes scan
 * the list from the top with case-insensitive names, and the first match wins. Writes change only
 * the list; nothing reaches the disk until save().
 */
#include "platform/inifile.h"

#include "platform/errors.h"
#include "platform/wholefile.h"

#include <QFile>

using namespace Qt::Literals::StringLiterals;

namespace rq::ini {
namespace {

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

IniFile::IniFile(QString fileName)
    : m_fileName(std::move(fileName))
{
    QFile file(m_fileName);
    // A file that does not exist yet is no error: the object starts empty and save() creates the
    // file.
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly))
        throw Error(u"Não foi possível ler o arquivo %1: %2"_s.arg(m_fileName, file.errorString()));
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Error(u"Não foi possível ler o arquivo %1: %2"_s.arg(m_fileName, file.errorString()));

    QString section;
    // Splitting on LF and then chopping a trailing CR reads files with LF and with CR LF line ends
    // alike.
    for (QString text : QString::fromUtf8(content).split(u'\n')) {
        if (text.endsWith(u'\r'))
            text.chop(1);
        const QString trimmed = text.trimmed();
        Line line;
        if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
            line.kind = Line::Section;
            line.text = section = trimmed.mid(1, trimmed.size() - 2).trimmed();
        } else if (const qsizetype equals = trimmed.indexOf(u'='); equals > 0 && !trimmed.startsWith(u';')) {
            line.kind = Line::Key;
            // Keys above the first section header belong to the section with an empty name.
            line.section = section;
            line.key = trimmed.left(equals).trimmed();
            line.value = trimmed.mid(equals + 1).trimmed();
        } else {
            line.text = text;
        }
        m_lines.append(line);
    }
    // The split leaves an empty last line behind a file's final line end.
    if (!m_lines.isEmpty() && m_lines.last().kind == Line::Other && m_lines.last().text.isEmpty())
        m_lines.removeLast();
}

qsizetype IniFile::sectionLine(const QString &section) const
{
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].kind == Line::Section && sameName(m_lines[i].text, section))
            return i;
    }
    return -1;
}

qsizetype IniFile::keyLine(const QString &section, const QString &key) const
{
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const Line &line = m_lines[i];
        if (line.kind == Line::Key && sameName(line.section, section) && sameName(line.key, key))
            return i;
    }
    return -1;
}

bool IniFile::sectionExists(const QString &section) const
{
    return sectionLine(section) >= 0;
}

bool IniFile::keyExists(const QString &section, const QString &key) const
{
    return keyLine(section, key) >= 0;
}

QStringList IniFile::sections() const
{
    QStringList names;
    for (const Line &line : m_lines) {
        // A section header that appears twice, in any case, is listed once, spelled as it first
        // appears.
        if (line.kind == Line::Section && !names.contains(line.text, Qt::CaseInsensitive))
            names.append(line.text);
    }
    return names;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &fallback) const
{
    const qsizetype i = keyLine(section, key);
    return i < 0 ? fallback : m_lines[i].value;
}

qint64 IniFile::readInteger(const QString &section, const QString &key, qint64 fallback) const
{
    const qsizetype i = keyLine(section, key);
    if (i < 0)
        return fallback;
    bool ok = false;
    // The value was trimmed when read; anything left that is not a plain base-10 number, such as
    // "12kb" or an empty value, gives the fallback.
    const qint64 value = m_lines[i].value.toLongLong(&ok, 10);
    return ok ? value : fallback;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    if (const qsizetype i = keyLine(section, key); i >= 0) {
        m_lines[i].value = value;
        return;
    }
    Line line;
    line.kind = Line::Key;
    line.section = section;
    line.key = key;
    line.value = value;
    qsizetype at = sectionLine(section);
    if (at < 0) {
        Line header;
        header.kind = Line::Section;
        header.text = section;
        m_lines.append(header);
        m_lines.append(line);
        return;
    }
    // After the section's last key, before the blank lines and comments that follow it.
    qsizetype after = at;
    for (qsizetype i = at + 1; i < m_lines.size() && m_lines[i].kind != Line::Section; ++i) {
        if (m_lines[i].kind == Line::Key)
            after = i;
    }
    m_lines.insert(after + 1, line);
}

void IniFile::writeInteger(const QString &section, const QString &key, qint64 value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::save() const
{
    QByteArray content;
    for (const Line &line : m_lines) {
        switch (line.kind) {
        case Line::Section:
            content += '[' + line.text.toUtf8() + ']';
            break;
        case Line::Key:
            content += line.key.toUtf8() + '=' + line.value.toUtf8();
            break;
        case Line::Other:
            content += line.text.toUtf8();
            break;
        }
        // Every line ends with CR LF, so the empty last line dropped at construction comes back as
        // the file's final line end.
        content += "\r\n";
    }
    // What these files hold is state that a later run goes on from.
    files::writeWhole(m_fileName, content, files::Durability::Synced);
}

} // namespace rq::ini
