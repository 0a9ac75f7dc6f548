// The WQL text of a query. The system's own queries are fixed texts, but the engine
// answers whatever it is given, and a text it cannot read must come back as the
// service's "Invalid query" or "Invalid class", never as a crash or a hang. A statement
// that compiles is run over instances of its class with and without values.

#include "fuzz/support/fuzzing.h"
#include "platform/wmi.h"
#include "platform/wql.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// A value of each type, and the edges of the numbers.
QVariant sample(rq::wql::Type type, int which)
{
    switch (type) {
    case rq::wql::Type::Text:
        return which == 0 ? QVariant(u"C:"_s) : QVariant(u"USB\\VID_0E8D&PID_2000\\0123"_s);
    case rq::wql::Type::UInt32:
        return which == 0 ? QVariant(quint32(2)) : QVariant(quint32(0xffffffffu));
    case rq::wql::Type::UInt64:
        return which == 0 ? QVariant(quint64(0)) : QVariant(~quint64(0));
    case rq::wql::Type::Boolean:
        return QVariant(which == 0);
    }
    return {};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    rq::fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(rq::fuzz::bytes(data, size));
    std::optional<rq::wql::Statement> statement;
    try {
        statement = rq::wql::Statement::compile(text, rq::WmiService::catalogue());
    } catch (const rq::OleError &error) {
        if (error.code() != rq::wbem::InvalidQuery && error.code() != rq::wbem::InvalidClass)
            rq::fuzz::broken("a query refused with another code than the service's", error.message());
        return 0;
    }

    const rq::wql::ClassDef &cls = statement->classDef();
    QList<rq::wql::Instance> instances(3);
    for (const rq::wql::PropertyDef &property : cls.properties) {
        instances[1].insert(property.name, sample(property.type, 0));
        instances[2].insert(property.name, sample(property.type, 1));
    }
    for (const rq::wql::Instance &instance : instances) {
        if (statement->matches(instance)) {
            const rq::wql::Row row = statement->select(instance);
            if (row.isEmpty())
                rq::fuzz::broken("a row without the properties the query selected", text);
        }
    }
    return 0;
}
