/*
 * Turns the text of a disk script into a list of commands, or into an error and no commands at
 * all. parse splits the text into lines and hands each line to tokens, which cuts it at blanks and
 * quotes and makes every "=" a token of its own. items then joins "name = value" into options and
 * upper-cases bare words, and command checks the first word and the rest of the line with
 * expectWord, noMore and letterArgument. Any of these throws a Mistake, and parse catches it to
 * stop at the first bad line.
 */
#include "platform/tools/diskpartscript.h"

#include <QStringList>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace rq::diskpart {
namespace {

// A word of a line, or an option "KEY=value" with its value unquoted.
struct Item
{
    // Taken as written when it was quoted, so a quoted "select" matches no command word.
    QString word; // upper case; empty for an option
    QString key;  // upper case
    QString value;
    bool isOption() const { return !key.isEmpty(); }
};

class Mistake : public std::runtime_error
{
  public:
    explicit Mistake(const QString &text)
        : std::runtime_error(text.toStdString())
        , message(text)
    {
    }
    // Kept as a QString so that parse reports it without converting back from std::string.
    QString message;
};

struct Token
{
    QString text;
    bool quoted = false;
    bool equals = false;
};

// A quote opens or joins a word anywhere, so ab"c d"e is the one token "abc de", marked quoted; ""
// gives a token with empty text.
QList<Token> tokens(const QString &line)
{
    QList<Token> result;
    Token current;
    bool inWord = false;
    bool inQuotes = false;
    // Appends only a word that was begun and resets the quoted flag, so it never carries into the
    // next word.
    const auto finish = [&] {
        if (inWord)
            result.append(current);
        current = {};
        inWord = false;
    };
    for (const QChar c : line) {
        if (inQuotes) {
            if (c == u'"')
                inQuotes = false;
            else
                current.text += c;
        } else if (c == u'"') {
            inWord = true;
            inQuotes = true;
            current.quoted = true;
        } else if (c.isSpace()) {
            finish();
        } else if (c == u'=') {
            // Ending the word first makes "LABEL=x" and "LABEL = x" give the same three tokens.
            finish();
            result.append({u"="_s, false, true});
        } else {
            inWord = true;
            current.text += c;
        }
    }
    // An open quote fails the line; its half word is never appended.
    if (inQuotes)
        throw Mistake(u"a quote is not closed"_s);
    finish();
    return result;
}

// Example: label = "WinPE" gives the tokens LABEL, =, WinPE and so one option, key LABEL, value
// WinPE; "=" at the start or two "=" in a row throws.
QList<Item> items(const QString &line)
{
    const QList<Token> list = tokens(line);
    QList<Item> result;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i].equals)
            throw Mistake(u"\"=\" without a name before it"_s);
        if (i + 1 < list.size() && list[i + 1].equals) {
            if (i + 2 >= list.size() || list[i + 2].equals)
                throw Mistake(u"%1= without a value"_s.arg(list[i].text.toUpper()));
            result.append({{}, list[i].text.toUpper(), list[i + 2].text});
            i += 2;
        } else {
            // value keeps the text as written, for messages and for drive letters.
            result.append({list[i].quoted ? list[i].text : list[i].text.toUpper(), {}, list[i].text});
        }
    }
    return result;
}

// Example: "e:" becomes "E"; "EF" or "1" throws.
QString letterOf(const QString &text)
{
    const QString letter = text.toUpper();
    const bool ok = (letter.size() == 1 || (letter.size() == 2 && letter.at(1) == u':')) &&
                    letter.at(0) >= u'A' && letter.at(0) <= u'Z';
    if (!ok)
        throw Mistake(u"\"%1\" is not a drive letter (a volume is selected by its letter)"_s.arg(text));
    return letter.left(1);
}

void expectWord(const QList<Item> &line, qsizetype at, const QString &word)
{
    // Every caller passes at of 1 or more, so line[at - 1] exists.
    if (at >= line.size() || line[at].isOption() || line[at].word != word)
        throw Mistake(u"%1 expected after %2"_s.arg(word, line[at - 1].word));
}

void noMore(const QList<Item> &line, qsizetype from)
{
    if (from < line.size()) {
        const Item &extra = line[from];
        throw Mistake(u"\"%1\" is not understood here"_s.arg(extra.isOption() ? extra.key + u'=' + extra.value
                                                                              : extra.value));
    }
}

// "LETTER E" or "LETTER=E" from `at` on.
QString letterArgument(const QList<Item> &line, qsizetype at, const QString &name)
{
    // The option form must end the line.
    if (at < line.size() && line[at].isOption() && line[at].key == name) {
        noMore(line, at + 1);
        return letterOf(line[at].value);
    }
    expectWord(line, at, name);
    if (at + 1 >= line.size() || line[at + 1].isOption())
        throw Mistake(u"%1 needs a drive letter"_s.arg(name));
    noMore(line, at + 2);
    return letterOf(line[at + 1].value);
}

// line is never empty here, because parse skips empty lines.
Command command(const QList<Item> &line)
{
    Command result;
    const Item &first = line.front();
    if (first.isOption())
        throw Mistake(u"\"%1\" is not a command"_s.arg(first.key));
    if (first.word == u"SELECT"_s) {
        result.kind = Command::Kind::SelectVolume;
        result.letter = letterArgument(line, 1, u"VOLUME"_s);
    } else if (first.word == u"CLEAN"_s) {
        result.kind = Command::Kind::Clean;
        noMore(line, 1);
    } else if (first.word == u"CREATE"_s) {
        result.kind = Command::Kind::CreatePartitionPrimary;
        expectWord(line, 1, u"PARTITION"_s);
        expectWord(line, 2, u"PRIMARY"_s);
        qsizetype next = 3;
        // SIZE is optional; without it sizeMb stays empty. "SIZE=0" and "SIZE=1G" are refused.
        if (next < line.size() && line[next].isOption() && line[next].key == u"SIZE"_s) {
            bool ok = false;
            const quint64 size = line[next].value.toULongLong(&ok);
            if (!ok || size == 0)
                throw Mistake(u"SIZE=%1 is not a size in MB"_s.arg(line[next].value));
            result.sizeMb = size;
            ++next;
        }
        noMore(line, next);
    } else if (first.word == u"FORMAT"_s) {
        result.kind = Command::Kind::Format;
        // Options in any order; a repeated FS or LABEL keeps the last one, and any other item
        // makes noMore throw at it.
        for (qsizetype i = 1; i < line.size(); ++i) {
            if (line[i].isOption() && line[i].key == u"FS"_s)
                result.fileSystem = line[i].value.toUpper();
            else if (line[i].isOption() && line[i].key == u"LABEL"_s)
                result.label = line[i].value;
            else if (!line[i].isOption() && line[i].word == u"QUICK"_s)
                result.quick = true;
            else
                noMore(line, i);
        }
        // fileSystem was upper-cased, so fs=ntfs passes as "NTFS".
        if (result.fileSystem != u"FAT32"_s && result.fileSystem != u"NTFS"_s)
            throw Mistake(result.fileSystem.isEmpty()
                              ? u"FORMAT needs FS=FAT32 or FS=NTFS"_s
                              : u"the file system %1 is not supported"_s.arg(result.fileSystem));
    } else if (first.word == u"ASSIGN"_s) {
        result.kind = Command::Kind::AssignLetter;
        result.letter = letterArgument(line, 1, u"LETTER"_s);
    } else if (first.word == u"ACTIVE"_s) {
        result.kind = Command::Kind::Active;
        noMore(line, 1);
    } else {
        throw Mistake(u"\"%1\" is not a command this DiskPart knows"_s.arg(first.value));
    }
    return result;
}

} // namespace

Script parse(const QString &text)
{
    Script script;
    QString content = text;
    if (content.startsWith(QChar(0xFEFF)))
        content.remove(0, 1);
    // A line that ends in "\r" still parses, because tokens treats "\r" as a blank.
    const QStringList lines = content.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        try {
            const QList<Item> line = items(lines[i]);
            if (line.isEmpty())
                continue;
            Command next = command(line);
            // Blank lines count too, so the number matches the line in the script file.
            next.line = int(i + 1);
            script.commands.append(next);
        } catch (const Mistake &mistake) {
            // Clearing the commands already taken keeps any of a faulty script from running.
            script.commands.clear();
            script.error = u"line %1: %2"_s.arg(i + 1).arg(mistake.message);
            break;
        }
    }
    return script;
}

} // namespace rq::diskpart
