#include "platform/wmi.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace rq {

WmiObject::WmiObject(wql::Row values)
    : m_values(std::move(values))
    , m_empty(false)
{
}

QVariant WmiObject::property(const QString &name) const
{
    const auto it = std::find_if(m_values.begin(), m_values.end(), [&](const auto &value) {
        return value.first.compare(name, Qt::CaseInsensitive) == 0;
    });
    if (it == m_values.end())
        throw OleError(wbem::UnknownName, u"Method '%1' not supported by automation object"_s.arg(name));
    return it->second;
}

QStringList WmiObject::propertyNames() const
{
    QStringList names;
    for (const auto &value : m_values)
        names.append(value.first);
    return names;
}

const QList<wql::ClassDef> &WmiService::catalogue()
{
    using wql::Type;
    static const QList<wql::PropertyDef> operatingSystem = {
        {u"Caption"_s, Type::Text},
        {u"CSName"_s, Type::Text},
        {u"FreePhysicalMemory"_s, Type::UInt64},
        {u"OSType"_s, Type::UInt32},
        {u"TotalVisibleMemorySize"_s, Type::UInt64},
        {u"Version"_s, Type::Text},
    };
    static const QList<wql::ClassDef> classes = {
        {u"CIM_OperatingSystem"_s, operatingSystem},
        {u"Win32_OperatingSystem"_s,
         operatingSystem +
             QList<wql::PropertyDef>{{u"RegisteredUser"_s, Type::Text}, {u"SerialNumber"_s, Type::Text}}},
        {u"Win32_Processor"_s, {{u"AddressWidth"_s, Type::UInt32}, {u"Name"_s, Type::Text}}},
        {u"Win32_LogicalDisk"_s,
         {{u"Caption"_s, Type::Text},
          {u"DeviceID"_s, Type::Text},
          {u"DriveType"_s, Type::UInt32},
          {u"FileSystem"_s, Type::Text},
          {u"FreeSpace"_s, Type::UInt64},
          {u"Name"_s, Type::Text},
          {u"Size"_s, Type::UInt64},
          {u"VolumeName"_s, Type::Text}}},
        {u"Win32_DiskDrive"_s, {{u"InterfaceType"_s, Type::Text}, {u"Size"_s, Type::UInt64}}},
        {u"Win32_PnPEntity"_s, {{u"DeviceID"_s, Type::Text}}},
        {u"Win32_Process"_s,
         {{u"Caption"_s, Type::Text},
          {u"Name"_s, Type::Text},
          {u"ParentProcessId"_s, Type::UInt32},
          {u"ProcessId"_s, Type::UInt32}}},
        {u"Win32_NetworkAdapterConfiguration"_s,
         {{u"Index"_s, Type::UInt32}, {u"IPEnabled"_s, Type::Boolean}, {u"MACAddress"_s, Type::Text}}},
    };
    return classes;
}

void WmiService::requireReachable()
{
    if (!providerReachable())
        throw OleError(wbem::ServiceDisabled,
                       u"The service cannot be started, either because it is disabled or because it "
                       "has no enabled devices associated with it"_s);
}

WmiService::WmiService()
{
    requireReachable();
}

QList<WmiObject> WmiService::execQuery(const QString &wql) const
{
    const wql::Statement statement = wql::Statement::compile(wql, catalogue());
    requireReachable();
    QList<WmiObject> rows;
    for (const wql::Instance &instance : instancesOf(statement.classDef().name)) {
        if (statement.matches(instance))
            rows.append(WmiObject(statement.select(instance)));
    }
    return rows;
}

} // namespace rq
