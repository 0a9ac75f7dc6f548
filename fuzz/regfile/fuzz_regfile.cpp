// The current user's hive file, which the registry layer reads at every start and the
// user may have edited or a crash may have cut short. Besides not crashing, a hive that
// was read must be written and read again unchanged: the layer rewrites the file after
// every change, and a value lost or altered there is client data lost.

#include "fuzz/support/fuzzing.h"
#include "platform/regfile.h"

using namespace Qt::Literals::StringLiterals;
using rq::regfile::Hive;
using rq::regfile::Value;

namespace {

QString describe(const Hive &hive)
{
    QString text;
    for (const auto &key : hive.keys) {
        text += u"[%1]\n"_s.arg(key.path);
        for (const Value &value : key.values)
            text += u"  %1 type %2 text \"%3\" dword %4\n"_s.arg(value.name)
                        .arg(int(value.type))
                        .arg(value.text)
                        .arg(value.dword);
    }
    return text;
}

bool sameHive(const Hive &a, const Hive &b)
{
    if (a.keys.size() != b.keys.size())
        return false;
    for (qsizetype k = 0; k < a.keys.size(); ++k) {
        const auto &x = a.keys[k];
        const auto &y = b.keys[k];
        if (x.path != y.path || x.values.size() != y.values.size())
            return false;
        for (qsizetype v = 0; v < x.values.size(); ++v) {
            const Value &p = x.values[v];
            const Value &q = y.values[v];
            if (p.name != q.name || p.type != q.type || p.text != q.text ||
                (p.type == Value::Type::Dword && p.dword != q.dword))
                return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    rq::fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Hive hive;
    try {
        hive = Hive::read(rq::fuzz::bytes(data, size), u"HKEY_CURRENT_USER.reg"_s);
    } catch (const rq::regfile::DamagedHiveError &) {
        return 0;
    }
    QString written;
    try {
        written = hive.serialize();
    } catch (const rq::RegistryError &error) {
        rq::fuzz::broken("a hive that was read cannot be written",
                         error.message() + u"\n"_s + describe(hive));
    }
    try {
        const Hive again = Hive::read(written.toUtf8(), u"HKEY_CURRENT_USER.reg"_s);
        if (!sameHive(hive, again))
            rq::fuzz::broken("a hive does not read back as written",
                             describe(hive) + u"read back:\n"_s + describe(again));
    } catch (const rq::regfile::DamagedHiveError &error) {
        rq::fuzz::broken("a hive written by the layer reads as damaged", error.message() + u"\n"_s + written);
    }
    return 0;
}
