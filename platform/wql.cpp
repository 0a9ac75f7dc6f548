/*
 * Compiles a query in two stages, then applies it to instances. tokenize turns the text into
 * tokens ending with an End token, and Parsed walks them into raw class, property and condition
 * names. compile then resolves those names against the catalogue by index and converts each
 * literal to its property's type. Every error therefore surfaces at compile time, thrown as
 * OleError. matches and select are then called for each instance, and both look values up by the
 * class's own spelling of the property name.
 */
#include "platform/wql.h"

#include <algorithm>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace rq::wql {
namespace {

[[noreturn]] void invalidQuery()
{
    throw OleError(wbem::InvalidQuery, u"Invalid query"_s);
}

struct Token
{
    enum class Kind { Word, Text, Number, Comma, Star, Operator, End };
    Kind kind;
    QString text; // the word, the text without its quotes, the number or the operator

    bool isKeyword(QStringView keyword) const
    {
        return kind == Kind::Word && text.compare(keyword, Qt::CaseInsensitive) == 0;
    }
};

bool isWordStart(QChar c)
{
    return c.isLetter() || c == u'_';
}
bool isWordPart(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

QList<Token> tokenize(const QString &text)
{
    QList<Token> tokens;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const QChar c = text.at(i);
        if (c.isSpace()) {
            ++i;
        } else if (isWordStart(c)) {
            const qsizetype start = i;
            while (i < n && isWordPart(text.at(i)))
                ++i;
            tokens.append({Token::Kind::Word, text.mid(start, i - start)});
        } else if (c.isDigit() || (c == u'-' && i + 1 < n && text.at(i + 1).isDigit())) {
            const qsizetype start = i++;
            while (i < n && text.at(i).isDigit())
                ++i;
            tokens.append({Token::Kind::Number, text.mid(start, i - start)});
        } else if (c == u'"' || c == u'\'') {
            // A backslash takes the next character as it is, so that a text can hold
            // its own quote and a path its backslashes ("C:\\Windows").
            QString value;
            ++i;
            while (i < n && text.at(i) != c) {
                if (text.at(i) == u'\\' && i + 1 < n)
                    ++i;
                value += text.at(i++);
            }
            // A text with no closing quote is rejected.
            if (i >= n)
                invalidQuery();
            ++i;
            tokens.append({Token::Kind::Text, value});
        } else if (c == u',') {
            tokens.append({Token::Kind::Comma, u","_s});
            ++i;
        } else if (c == u'*') {
            tokens.append({Token::Kind::Star, u"*"_s});
            ++i;
        } else if (c == u'=' || c == u'<' || c == u'>' || c == u'!') {
            // Two-character operators are tried first so that "<=" does not become "<" then "=". A
            // lone "!" is rejected.
            const QString two = text.mid(i, 2);
            if (two == u"<>"_s || two == u"!="_s || two == u"<="_s || two == u">="_s) {
                tokens.append({Token::Kind::Operator, two});
                i += 2;
            } else if (c != u'!') {
                tokens.append({Token::Kind::Operator, QString(c)});
                ++i;
            } else {
                invalidQuery();
            }
        } else {
            invalidQuery();
        }
    }
    // The End token lets the parser look ahead and detect the end of the query without bounds
    // checks.
    tokens.append({Token::Kind::End, {}});
    return tokens;
}

// Numbers as the comparisons need them: a negative literal is below every value of an
// unsigned property, so only its sign matters there.
std::optional<QVariant> numberLiteral(const QString &text)
{
    bool ok = false;
    if (text.startsWith(u'-')) {
        // Negative literals stay signed as qint64, others become quint64. A value out of range for
        // either fails the parse and so the query.
        const qint64 value = text.toLongLong(&ok);
        return ok ? std::optional<QVariant>(QVariant(value)) : std::nullopt;
    }
    const quint64 value = text.toULongLong(&ok);
    return ok ? std::optional<QVariant>(QVariant(value)) : std::nullopt;
}

std::optional<QVariant> booleanLiteral(const Token &token)
{
    if (token.kind == Token::Kind::Number) {
        const auto number = numberLiteral(token.text);
        // Any non-zero number counts as true: "2" gives true, "0" gives false.
        return number ? std::optional<QVariant>(QVariant(number->toLongLong() != 0)) : std::nullopt;
    }
    if (token.kind == Token::Kind::Word || token.kind == Token::Kind::Text) {
        if (token.text.compare(u"true"_s, Qt::CaseInsensitive) == 0)
            return QVariant(true);
        if (token.text.compare(u"false"_s, Qt::CaseInsensitive) == 0)
            return QVariant(false);
    }
    return std::nullopt;
}

// The literal in the type of the property it is compared with; the service accepts a
// quoted number for a numeric property ("DriveType='2'") and a bare number for a text.
QVariant literalFor(Type type, const Token &token)
{
    std::optional<QVariant> value;
    switch (type) {
    case Type::Text:
        // A bare number is kept as its text, so Name=2 compares with "2". A bare word such as TRUE
        // is refused for text.
        if (token.kind == Token::Kind::Text || token.kind == Token::Kind::Number)
            value = QVariant(token.text);
        break;
    case Type::UInt32:
    case Type::UInt64:
        if (token.kind == Token::Kind::Text || token.kind == Token::Kind::Number)
            value = numberLiteral(token.text.trimmed());
        break;
    case Type::Boolean:
        value = booleanLiteral(token);
        break;
    }
    if (!value)
        invalidQuery();
    return *value;
}

template<typename T> int threeWay(const T &a, const T &b)
{
    // Needs only operator<, giving -1, 0 or 1.
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

qsizetype ClassDef::indexOf(const QString &property) const
{
    const auto it = std::find_if(properties.begin(), properties.end(), [&](const PropertyDef &p) {
        // Linear search; the first property whose name matches without regard to case wins.
        return p.name.compare(property, Qt::CaseInsensitive) == 0;
    });
    return it == properties.end() ? -1 : it - properties.begin();
}

struct Statement::Parsed
{
    bool all = false;
    QStringList selected;
    QString className;
    struct Raw
    {
        QString property;
        Op op;
        Token literal;
    };
    QList<Raw> conditions;

    explicit Parsed(const QString &text)
    {
        const QList<Token> tokens = tokenize(text);
        qsizetype at = 0;
        // Clamps at the End token, so reading past the end keeps returning End and the next
        // expectation fails.
        const auto take = [&]() -> const Token & { return tokens.at(std::min(at++, tokens.size() - 1)); };
        const auto expectKeyword = [&](QStringView keyword) {
            if (!take().isKeyword(keyword))
                invalidQuery();
        };
        const auto expectWord = [&]() -> QString {
            const Token &t = take();
            if (t.kind != Token::Kind::Word)
                invalidQuery();
            return t.text;
        };

        expectKeyword(u"SELECT");
        // Peeks without consuming: either a star or a comma-separated list of words.
        if (tokens.at(at).kind == Token::Kind::Star) {
            all = true;
            ++at;
        } else {
            selected.append(expectWord());
            while (tokens.at(at).kind == Token::Kind::Comma) {
                ++at;
                selected.append(expectWord());
            }
        }
        expectKeyword(u"FROM");
        className = expectWord();
        // Without WHERE the query must end right after the class name.
        if (tokens.at(at).kind == Token::Kind::End)
            return;
        expectKeyword(u"WHERE");
        for (;;) {
            Raw condition;
            condition.property = expectWord();
            const Token &op = take();
            if (op.kind != Token::Kind::Operator)
                invalidQuery();
            // The tokenizer yields only these six spellings plus "<>" and "!=", and both of those
            // fall through to NotEqual.
            condition.op = op.text == u"="_s    ? Op::Equal
                           : op.text == u"<"_s  ? Op::Less
                           : op.text == u">"_s  ? Op::Greater
                           : op.text == u"<="_s ? Op::LessOrEqual
                           : op.text == u">="_s ? Op::GreaterOrEqual
                                                : Op::NotEqual;
            condition.literal = take();
            // A word other than TRUE or FALSE is refused, so comparing two properties ("A = B") is
            // an invalid query.
            const bool literal = condition.literal.kind == Token::Kind::Text ||
                                 condition.literal.kind == Token::Kind::Number ||
                                 condition.literal.isKeyword(u"TRUE") ||
                                 condition.literal.isKeyword(u"FALSE");
            if (!literal)
                invalidQuery();
            conditions.append(condition);
            if (!tokens.at(at).isKeyword(u"AND"))
                break;
            ++at;
        }
        // Anything left over, as in "WHERE A=1 B", is rejected.
        if (tokens.at(at).kind != Token::Kind::End)
            invalidQuery();
    }
};

Statement Statement::compile(const QString &text, const QList<ClassDef> &catalogue)
{
    const Parsed parsed(text);
    // Looked up without regard to case; the catalogue's own definition is copied into the
    // statement.
    const auto cls = std::find_if(catalogue.begin(), catalogue.end(), [&](const ClassDef &c) {
        return c.name.compare(parsed.className, Qt::CaseInsensitive) == 0;
    });
    if (cls == catalogue.end())
        throw OleError(wbem::InvalidClass, u"Invalid class"_s);

    Statement statement;
    statement.m_class = *cls;
    const auto indexOf = [&](const QString &name) {
        const qsizetype index = cls->indexOf(name);
        if (index < 0)
            invalidQuery();
        return index;
    };
    // A star selects every property in catalogue order.
    if (parsed.all) {
        for (qsizetype i = 0; i < cls->properties.size(); ++i)
            statement.m_selected.append(i);
    }
    for (const QString &name : parsed.selected) {
        const qsizetype index = indexOf(name);
        // Duplicates keep their first position, so "SELECT Name, name" gives one column.
        if (!statement.m_selected.contains(index))
            statement.m_selected.append(index);
    }
    for (const Parsed::Raw &raw : parsed.conditions) {
        const qsizetype index = indexOf(raw.property);
        // Literals are converted now, so a literal unfit for its property fails compile, not
        // matching.
        statement.m_conditions.append(
            {index, raw.op, literalFor(cls->properties.at(index).type, raw.literal)});
    }
    return statement;
}

bool Statement::holds(const Condition &condition, const QVariant &value) const
{
    // A property without a value satisfies no comparison, as in the service.
    if (!value.isValid() || value.isNull())
        return false;
    int order = 0;
    switch (m_class.properties.at(condition.property).type) {
    case Type::Text:
        // Text comparisons ignore case, as the service's do.
        order = value.toString().compare(condition.literal.toString(), Qt::CaseInsensitive);
        break;
    case Type::UInt32:
    case Type::UInt64:
        // A signed literal can only be negative and so lies below any unsigned value: "Size > -1"
        // holds, "Size = -1" never does.
        order = condition.literal.typeId() == QMetaType::LongLong
                    ? 1
                    : threeWay(value.toULongLong(), condition.literal.toULongLong());
        break;
    case Type::Boolean:
        order = threeWay(value.toBool(), condition.literal.toBool());
        break;
    }
    switch (condition.op) {
    case Op::Equal:
        return order == 0;
    case Op::NotEqual:
        return order != 0;
    case Op::Less:
        return order < 0;
    case Op::Greater:
        return order > 0;
    case Op::LessOrEqual:
        return order <= 0;
    case Op::GreaterOrEqual:
        return order >= 0;
    }
    return false;
}

bool Statement::matches(const Instance &instance) const
{
    // With no conditions every instance matches. The lookup uses the class's spelling, which the
    // instance's keys must match exactly.
    return std::all_of(m_conditions.begin(), m_conditions.end(), [&](const Condition &c) {
        return holds(c, instance.value(m_class.properties.at(c.property).name));
    });
}

Row Statement::select(const Instance &instance) const
{
    Row row;
    row.reserve(m_selected.size());
    for (const qsizetype index : m_selected) {
        const QString &name = m_class.properties.at(index).name;
        // A property the instance lacks yields an invalid QVariant in its column. Columns come in
        // selection order under the class's spelling of the name.
        row.append({name, instance.value(name)});
    }
    return row;
}

} // namespace rq::wql
