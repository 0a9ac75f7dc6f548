// The web service's messages: the client reads the server's replies and faults, the
// demo server reads the client's requests. Besides not crashing or hanging, whatever
// a request or reply carried must survive being written again and read back, since
// both sides speak through this one writer and reader.

#include "fuzz/support/fuzzing.h"
#include "system/webservice/core/soapmessage.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// The operations of the service, whose replies the client reads.
const QStringList Operations = {u"ReturnUpdate"_s, u"RecebeSystemLog"_s, u"UpdateDbTvs"_s};

// Writing again what was read, and reading that, must neither fail nor change a thing.
template<typename Write, typename Read> auto readBack(const char *what, Write &&write, Read &&read)
{
    QByteArray again;
    try {
        again = write();
        return read(again);
    } catch (const rq::core::SoapError &error) {
        rq::fuzz::broken(what, error.message() + u"\n"_s + QString::fromUtf8(again));
    }
}

void replyRoundTrip(const QString &operation, const QString &result)
{
    const QString read = readBack(
        "a reply that was read cannot be written and read again",
        [&] { return rq::core::buildSoapResponse(operation, result); },
        [&](const QByteArray &again) { return rq::core::parseSoapReturn(again, operation); });
    if (read != result)
        rq::fuzz::broken("a reply does not read back as written", read);
}

void requestRoundTrip(const rq::core::SoapCall &call)
{
    const rq::core::SoapCall read = readBack(
        "a request that was read cannot be written and read again",
        [&] { return rq::core::buildSoapRequest(call.operation, call.arguments); },
        [](const QByteArray &again) { return rq::core::parseSoapRequest(again); });
    if (read.operation != call.operation || read.arguments != call.arguments)
        rq::fuzz::broken("a request does not read back as written", read.operation);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    rq::fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray message = rq::fuzz::bytes(data, size);
    for (const QString &operation : Operations) {
        std::optional<QString> result;
        try {
            result = rq::core::parseSoapReturn(message, operation);
        } catch (const rq::core::SoapError &) {
        }
        if (result)
            replyRoundTrip(operation, *result);
        try {
            rq::core::parseSoapBoolean(message, operation);
        } catch (const rq::core::SoapError &) {
        }
    }
    if (const auto fault = rq::core::parseSoapFault(message))
        rq::core::faultError(u"ReturnUpdate"_s, *fault);
    std::optional<rq::core::SoapCall> call;
    try {
        call = rq::core::parseSoapRequest(message);
    } catch (const rq::core::SoapError &) {
    }
    if (call)
        requestRoundTrip(*call);
    return 0;
}
