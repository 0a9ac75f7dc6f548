/*
 * Converts the current user's hive between the bytes of an exported registry file and a list of
 * keys with their values. read rejects oversized or non-UTF-8 bytes, then parse walks the lines:
 * it checks the header, turns each key line into a key made through create (with its missing
 * parents), and adds each value line to the key above it. serialize writes the keys back in list
 * order, quoting texts or writing them as hex(1). Any damage ends reading at once through damaged,
 * with the file name and the line number.
 */
#include "platform/regfile.h"

#include "platform/utf8.h"

#include <algorithm>
#include <optional>
#include <string_view>

using namespace Qt::Literals::StringLiterals;

namespace rq::regfile {
namespace {

const QString kCurrentUserRoot = u"HKEY_CURRENT_USER"_s;
const QString kHeader = u"Windows Registry Editor Version 5.00"_s;

// Marked noreturn so the branches of parse can call it without returning a value afterwards.
[[noreturn]] void damaged(const QString &fileName, int line, const QString &what)
{
    throw DamagedHiveError(
        u"The registry file %1 is damaged at line %2 (%3)."_s.arg(fileName).arg(line).arg(what));
}

bool hasControlCharacter(const QString &text)
{
    // Anything below 32 counts, from the zero character to tab, CR and LF, because a line break
    // inside a name would split the line.
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 32; });
}

// Reads a quoted text starting at `pos` (at the opening quote); returns the position
// after the closing quote, or -1 when the text does not close.
qsizetype readQuoted(const QString &line, qsizetype pos, QString &out)
{
    out.clear();
    for (qsizetype i = pos + 1; i < line.size(); ++i) {
        const QChar c = line.at(i);
        // A backslash takes the next character literally. A backslash as the very last character
        // has nothing to escape and is kept as it stands. For example, "a\"b" reads as a"b and
        // returns the position after the second unescaped quote.
        if (c == u'\\' && i + 1 < line.size()) {
            out += line.at(++i);
        } else if (c == u'"') {
            return i + 1;
        } else {
            out += c;
        }
    }
    return -1;
}

QString quoted(const QString &text)
{
    QString out = u"\""_s;
    for (QChar c : text) {
        // Only backslash and quote are escaped, the inverse of readQuoted, so a\b is written as
        // "a\\b".
        if (c == u'\\' || c == u'"')
            out += u'\\';
        out += c;
    }
    return out + u'"';
}

bool needsHex(const QString &text)
{
    return hasControlCharacter(text);
}

// REG_SZ written as hex(1): UTF-16LE bytes with their terminating zero, the form the
// exported files use for texts that cannot stand between quotes.
QString hexString(const QString &text)
{
    QStringList bytes;
    for (QChar c : text + QChar(0)) {
        // Each UTF-16 unit is written low byte first. For example, "A" (0x0041) becomes 41,00 and
        // the terminating zero adds 00,00, giving hex(1):41,00,00,00.
        bytes << u"%1"_s.arg(c.unicode() & 0xff, 2, 16, QLatin1Char('0'))
              << u"%1"_s.arg(c.unicode() >> 8, 2, 16, QLatin1Char('0'));
    }
    return u"hex(1):"_s + bytes.join(u',');
}

std::optional<QString> parseHexString(const QString &data)
{
    // Skips the seven characters of "hex(1):", which the caller has already matched. Units come in
    // byte pairs, so an odd count is damage.
    const QString body = data.mid(7);
    const QStringList bytes = body.split(u',', Qt::SkipEmptyParts);
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    QString text;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        bool ok1 = false, ok2 = false;
        const ushort unit =
            ushort(bytes[i].trimmed().toUShort(&ok1, 16) | (bytes[i + 1].trimmed().toUShort(&ok2, 16) << 8));
        if (!ok1 || !ok2)
            return std::nullopt;
        text += QChar(unit);
    }
    // Only the terminating zero ends the text: a text that holds a zero of its own is
    // written in this form whole, and must read back whole.
    if (text.endsWith(QChar(0)))
        text.chop(1);
    return text;
}

// Where the first byte lies that does not begin a well-formed UTF-8 sequence; -1 when
// none does.
qsizetype firstInvalidUtf8(const QByteArray &bytes)
{
    const std::string_view text(bytes.constData(), size_t(bytes.size()));
    char32_t code = 0;
    for (size_t i = 0; i < text.size();) {
        // Most of a hive is ASCII.
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        // A length of zero marks a byte that does not begin a well-formed sequence.
        const size_t length = utf8::sequence(text, i, code);
        if (length == 0)
            return qsizetype(i);
        i += length;
    }
    return -1;
}

} // namespace

bool samePath(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool isKeyPath(const QString &path)
{
    if (path.isEmpty() || hasControlCharacter(path))
        return false;
    const QStringList names = path.split(u'\\');
    // A leading, trailing or doubled backslash leaves an empty name, as in "A\\B", which is
    // rejected.
    return std::none_of(names.begin(), names.end(), [](const QString &name) { return name.isEmpty(); });
}

bool isValueName(const QString &name)
{
    return !hasControlCharacter(name);
}

bool isBelow(const QString &path, const QString &ancestor)
{
    // The prefix must be followed by a backslash. So "Soft" is an ancestor of "Soft\X" but not of
    // "Software", and no path lies below itself.
    return ancestor.isEmpty() ||
           (path.size() > ancestor.size() && path.startsWith(ancestor, Qt::CaseInsensitive) &&
            path.at(ancestor.size()) == u'\\');
}

Key *Hive::find(const QString &path)
{
    auto it = std::find_if(keys.begin(), keys.end(), [&](const Key &k) { return samePath(k.path, path); });
    return it == keys.end() ? nullptr : &*it;
}

bool Hive::exists(const QString &path) const
{
    // The empty path is the root and always exists. A key also exists when only its descendants
    // are stored: "A" exists when the hive holds just "A\B".
    return path.isEmpty() || std::any_of(keys.begin(), keys.end(), [&](const Key &k) {
               return samePath(k.path, path) || isBelow(k.path, path);
           });
}

Key &Hive::create(const QString &path)
{
    if (path.isEmpty())
        throw RegistryError(u"No value is kept at the root of the registry: open a key below it."_s);
    if (!isKeyPath(path))
        throw RegistryError(u"\"%1\" is not the name of a registry key."_s.arg(path));
    // The path and each of its parents, known by their lengths, so that one look at every
    // key finds those that exist already. Looking each one up on its own compared the
    // same long prefixes over and over: a file with one deep key took minutes to read.
    QList<qsizetype> lengths;
    // Maps each prefix length that ends a name to its level. For "A\BC\D" (length 6), lengths is
    // 1, 4, 6 at levels 0, 1, 2, and every other length maps to -1.
    QList<qsizetype> levelOfLength(path.size() + 1, -1);
    for (qsizetype i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path.at(i) == u'\\') {
            levelOfLength[i] = lengths.size();
            lengths.append(i);
        }
    }
    QList<qsizetype> existing(lengths.size(), -1);
    for (qsizetype k = 0; k < keys.size(); ++k) {
        const QString &candidate = keys[k].path;
        // Only a key whose length ends one of the path's names can be one of its prefixes. The
        // first key found at each level is kept.
        const qsizetype level = candidate.size() <= path.size() ? levelOfLength[candidate.size()] : -1;
        if (level >= 0 && existing[level] < 0 &&
            candidate.compare(QStringView(path).left(candidate.size()), Qt::CaseInsensitive) == 0)
            existing[level] = k;
    }
    // Missing levels are appended from the shallowest, so parents always precede their children in
    // keys. The returned reference stays valid only until keys grows again.
    for (qsizetype level = 0; level < lengths.size(); ++level) {
        if (existing[level] < 0) {
            existing[level] = keys.size();
            keys.append(Key{path.left(lengths[level]), {}});
        }
    }
    return keys[existing.last()];
}

Hive Hive::parse(const QString &content, const QString &fileName)
{
    Hive hive;
    const QStringList lines = content.split(u'\n');
    Key *current = nullptr;
    bool sawHeader = false;
    // Strips the CR of CRLF files, and a byte order mark on the first line only.
    const auto lineAt = [&lines](qsizetype n) {
        QString line = lines[n];
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (n == 0 && line.startsWith(QChar(0xfeff)))
            line.remove(0, 1);
        return line;
    };
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QString line = lineAt(n);
        const int lineNo = int(n) + 1;
        // Blank and ';' lines are skipped even before the header, so the header is the first line
        // of any other kind.
        if (line.trimmed().isEmpty() || line.startsWith(u';'))
            continue;
        if (!sawHeader) {
            if (line.trimmed() != kHeader)
                damaged(fileName, lineNo, u"no header"_s);
            sawHeader = true;
            continue;
        }
        if (line.startsWith(u'[')) {
            if (!line.endsWith(u']'))
                damaged(fileName, lineNo, u"unclosed key name"_s);
            // "[HKEY_CURRENT_USER\Software\X]" leaves "Software\X" once the root and its backslash
            // are removed. "[HKEY_CURRENT_USER]" leaves nothing and is rejected as the root
            // itself, while "[HKEY_CURRENT_USERX]" is rejected as outside.
            QString path = line.mid(1, line.size() - 2);
            if (!path.startsWith(kCurrentUserRoot, Qt::CaseInsensitive))
                damaged(fileName, lineNo, u"key outside HKEY_CURRENT_USER"_s);
            path = path.mid(kCurrentUserRoot.size());
            if (!path.startsWith(u'\\'))
                damaged(fileName, lineNo,
                        path.isEmpty() ? u"the root itself"_s : u"key outside HKEY_CURRENT_USER"_s);
            path.remove(0, 1);
            if (!isKeyPath(path))
                damaged(fileName, lineNo, u"no proper key name"_s);
            // A new pointer is taken at each key line, because create may have moved the keys and
            // left an earlier pointer dangling.
            current = &hive.create(path);
            continue;
        }
        if (!current)
            damaged(fileName, lineNo, u"value outside a key"_s);
        Value value;
        qsizetype pos = 0;
        if (line.startsWith(u'@')) {
            pos = 1;
        } else if (line.startsWith(u'"')) {
            pos = readQuoted(line, 0, value.name);
            if (pos < 0)
                damaged(fileName, lineNo, u"unclosed value name"_s);
            if (!isValueName(value.name))
                damaged(fileName, lineNo, u"control character in a value name"_s);
        } else {
            damaged(fileName, lineNo, u"unreadable line"_s);
        }
        // The '=' must follow the name directly, with no blanks between them.
        if (pos >= line.size() || line.at(pos) != u'=')
            damaged(fileName, lineNo, u"missing '='"_s);
        QString data = line.mid(pos + 1);
        // Exported files break long hex data over lines that end with a backslash. The
        // backslash is never data, and neither are the blanks around the data: either,
        // kept at the end of a file cut short, would not survive the next save, and a
        // backslash there would take in the line written after it.
        if (data.startsWith(u"hex"_s, Qt::CaseInsensitive)) {
            // For example, "hex:01,02,\" followed by "  03" joins into "hex:01,02,03". A backslash
            // on the last line of the file is simply dropped.
            data = data.trimmed();
            while (data.endsWith(u'\\')) {
                data.chop(1);
                if (n + 1 < lines.size())
                    data += lineAt(++n).trimmed();
                data = data.trimmed();
            }
        }
        if (data.startsWith(u'"')) {
            value.type = Value::Type::String;
            const qsizetype end = readQuoted(data, 0, value.text);
            // The closing quote must end the line, so trailing characters count as damage.
            if (end != data.size())
                damaged(fileName, lineNo, u"unclosed text"_s);
        } else if (data.startsWith(u"dword:"_s, Qt::CaseInsensitive)) {
            bool ok = false;
            value.type = Value::Type::Dword;
            value.dword = data.mid(6).toUInt(&ok, 16);
            // The length 14 is "dword:" plus exactly 8 hex digits, so "dword:1" is rejected even
            // though it converts.
            if (!ok || data.size() != 14)
                damaged(fileName, lineNo, u"bad dword"_s);
        } else if (data.startsWith(u"hex(1):"_s, Qt::CaseInsensitive)) {
            const auto text = parseHexString(data);
            if (!text)
                damaged(fileName, lineNo, u"bad hex(1) text"_s);
            value.type = Value::Type::String;
            value.text = *text;
        } else if (data.startsWith(u"hex"_s, Qt::CaseInsensitive)) {
            // Raw keeps everything after '=', type prefix included, and is written back unchanged.
            value.type = Value::Type::Raw;
            value.text = data;
        } else {
            damaged(fileName, lineNo, u"unknown value type"_s);
        }
        // Names match regardless of case. A repeated value takes the later data but keeps the
        // earlier one's place.
        auto existing = std::find_if(current->values.begin(), current->values.end(),
                                     [&](const Value &v) { return samePath(v.name, value.name); });
        if (existing != current->values.end())
            *existing = value;
        else
            current->values.append(value);
    }
    if (!sawHeader && !content.trimmed().isEmpty())
        damaged(fileName, 1, u"no header"_s);
    return hive;
}

Hive Hive::read(const QByteArray &bytes, const QString &fileName)
{
    // The size is checked before any decoding, so an oversized file is never scanned.
    if (bytes.size() > MaxFileBytes)
        throw DamagedHiveError(
            u"The registry file %1 is damaged: it is larger than the %2 bytes a registry holds."_s
                .arg(fileName)
                .arg(MaxFileBytes));
    if (const qsizetype bad = firstInvalidUtf8(bytes); bad >= 0)
        damaged(fileName, int(bytes.left(bad).count('\n')) + 1, u"bytes that are not UTF-8"_s);
    return parse(QString::fromUtf8(bytes), fileName);
}

QString Hive::serialize() const
{
    QString out = kHeader + u"\n"_s;
    for (const Key &key : keys) {
        // keys is public and can be filled without create, so every name is checked again here.
        if (!isKeyPath(key.path))
            throw RegistryError(u"\"%1\" is not the name of a registry key."_s.arg(key.path));
        out += u"\n["_s + kCurrentUserRoot + u"\\"_s + key.path + u"]\n"_s;
        for (const Value &v : key.values) {
            if (!isValueName(v.name))
                throw RegistryError(
                    u"The registry value name \"%1\" holds a line break or another control character."_s.arg(
                        v.name));
            out += v.name.isEmpty() ? u"@"_s : quoted(v.name);
            out += u'=';
            switch (v.type) {
            case Value::Type::String:
                out += needsHex(v.text) ? hexString(v.text) : quoted(v.text);
                break;
            case Value::Type::Dword:
                // Padded to 8 lowercase hex digits, the length parse requires. For example, 255 is
                // written as dword:000000ff.
                out += u"dword:%1"_s.arg(v.dword, 8, 16, QLatin1Char('0'));
                break;
            case Value::Type::Raw:
                out += v.text;
                break;
            }
            out += u'\n';
        }
    }
    return out;
}

} // namespace rq::regfile
