#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// A Windows INI text file as the system's settings files have always been: "[Section]"
// lines, then "Key=Value" lines. Section and key names compare without regard to case,
// as Windows compares them; values are kept as written, blanks around them trimmed.
// A key written again keeps its place; a new key goes to the end of its section, a
// new section to the end of the file. Lines this class does not understand (comments,
// blank lines) stay where they are.
//
// The whole file is read at construction and written by save(), at once: a reader
// never finds half of it.
namespace rq::ini {

class IniFile
{
  public:
    // Reads `fileName` when it exists; raises rq::Error when it exists but cannot be read.
    explicit IniFile(QString fileName);

    const QString &fileName() const { return m_fileName; }

    bool sectionExists(const QString &section) const;
    bool keyExists(const QString &section, const QString &key) const;
    QStringList sections() const;

    QString readString(const QString &section, const QString &key, const QString &fallback) const;
    // The value as a decimal integer of up to 64 bits; `fallback` when the key is
    // missing or its value is not such a number.
    qint64 readInteger(const QString &section, const QString &key, qint64 fallback) const;

    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, qint64 value);

    // Writes the file whole (UTF-8, CR LF line ends); raises rq::Error when it cannot.
    void save() const;

  private:
    struct Line
    {
        enum Kind { Other, Section, Key } kind = Other;
        QString text;    // Other: the line as read; Section: the section's name
        QString key;     // Key: the key's name
        QString value;   // Key: its value
        QString section; // Key: the section it belongs to
    };

    qsizetype sectionLine(const QString &section) const;
    qsizetype keyLine(const QString &section, const QString &key) const;

    QString m_fileName;
    QList<Line> m_lines;
};

} // namespace rq::ini
