#pragma once

#include "platform/wmierror.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <utility>

// The query language of the management service, as far as the system speaks it:
//
//   SELECT <property>[,<property>...] | * FROM <class> [WHERE <condition> [AND <condition>...]]
//   <condition> := <property> <op> <literal>        <op> := = <> != < > <= >=
//   <literal>   := "text" | 'text' | number | TRUE | FALSE
//
// Keywords, class names and property names compare without regard to case, and so do
// texts in conditions, as the service does. Blanks may stand anywhere between the
// parts. A text that does not fit is rejected as WBEM "Invalid query", a class outside
// the catalogue as "Invalid class", a property that its class lacks (in the list or in
// a condition) as "Invalid query". OR, NOT, parentheses, LIKE and IS are not spoken.
namespace rq::wql {

enum class Type { Text, UInt32, UInt64, Boolean };

struct PropertyDef
{
    QString name;
    Type type;
};

struct ClassDef
{
    QString name;
    QList<PropertyDef> properties;

    // By name without regard to case; -1 when the class lacks it.
    qsizetype indexOf(const QString &property) const;
};

// One instance as a provider hands it over: values by the property's name as its class
// spells it (a property without a value is absent or a null QVariant).
using Instance = QHash<QString, QVariant>;

// The named values of one row of the answer, in the order the query asked for them.
using Row = QList<std::pair<QString, QVariant>>;

class Statement
{
  public:
    // Parses `text` and checks it against `catalogue`: throws OleError with
    // wbem::InvalidQuery or wbem::InvalidClass.
    static Statement compile(const QString &text, const QList<ClassDef> &catalogue);

    const ClassDef &classDef() const { return m_class; }
    bool matches(const Instance &instance) const;
    Row select(const Instance &instance) const;

  private:
    enum class Op { Equal, NotEqual, Less, Greater, LessOrEqual, GreaterOrEqual };
    struct Condition
    {
        qsizetype property; // index into m_class.properties
        Op op;
        QVariant literal; // already of the property's type
    };
    struct Parsed;

    bool holds(const Condition &condition, const QVariant &value) const;

    ClassDef m_class;
    QList<qsizetype> m_selected; // indexes into m_class.properties
    QList<Condition> m_conditions;
};

} // namespace rq::wql
