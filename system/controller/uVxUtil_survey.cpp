// The survey of the PC at start-up. Every query is optional: a failure keeps what was
// read before it and leaves the rest empty, and the start goes on.

#include "system/controller/uVxUtil.h"

#include "shared/UWMI.h"
#include "system/controller/core/geolocation.h"
#include "system/controller/core/rules.h"
#include "system/startup/forms.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Reads the value as an unsigned 64-bit number and divides it by divisor through roundHalfEven: 8
// 388 608 kilobytes over 1024 gives 8192.
QString roundedText(const QVariant &value, quint64 divisor)
{
    return QString::number(rq::core::roundHalfEven(value.toULongLong(), divisor));
}

// Changes only the letters a to z, so accented and other non-ASCII letters keep their case:
// "intel(r) core" becomes "INTEL(R) CORE".
QString asciiUpper(QString text)
{
    for (QChar &c : text) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - (u'a' - u'A'));
    }
    return text;
}

} // namespace

void TUAPI::CollectMachineInfo()
{
    TWMI wmi; // a failure to connect is not caught here

    QString cpuName;
    try {
        auto query = wmi.CreateQuery(u"SELECT name FROM Win32_Processor"_s);
        // With several processors, the name of the last one read is kept.
        while (query->Next())
            cpuName = asciiUpper(query->WbemObject().property(u"name"_s).toString());
        // Set only after the whole query was read, so a failure midway leaves InfoCpu as it was.
        InfoCpu = cpuName;
    } catch (const std::exception &) {
    }

    try {
        auto query =
            wmi.CreateQuery(u"SELECT TotalVisibleMemorySize,FreePhysicalMemory FROM Win32_OperatingSystem"_s);
        while (query->Next()) {
            // Both values come in kilobytes, so dividing by 1024 gives megabytes.
            InfoMemoria = roundedText(query->WbemObject().property(u"TotalVisibleMemorySize"_s), 1024);
            InfoMemoriaFree = roundedText(query->WbemObject().property(u"FreePhysicalMemory"_s), 1024);
        }
    } catch (const std::exception &) {
    }

    try {
        auto query =
            wmi.CreateQuery(u"SELECT Size,FreeSpace  FROM Win32_LogicalDisk where Caption =\"C:\""_s);
        constexpr quint64 gigabyte = 1024ull * 1024 * 1024;
        while (query->Next()) {
            // Size comes in bytes: 256 060 514 304 divided by 1 073 741 824 is about 238.47, which
            // gives 238.
            InfoDiscoCapacidade = roundedText(query->WbemObject().property(u"Size"_s), gigabyte);
            InfoDiscoFree = roundedText(query->WbemObject().property(u"FreeSpace"_s), gigabyte);
        }
    } catch (const std::exception &) {
    }

    const rq::core::GeoLocation place =
        rq::core::locateExternalAddress(m_forms.endpoints.geolocationHost, m_forms.endpoints.geolocationToken,
                                        m_forms.endpoints.geolocationLimits);
    InfoIp = place.ip;
    InfoCidade = place.city;
    InfoEstado = place.region;
}
