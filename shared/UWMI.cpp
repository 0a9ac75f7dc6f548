/*
 * Runs management-service queries and hands back their rows one at a time. TWMI passes the query
 * text to its service and wraps all returned rows in a TWMIQuery, which moves an index through
 * them and copies the current row on each Next. GetOSInfo uses two such queries, one after the
 * other.
 */
#include "shared/UWMI.h"

using namespace Qt::Literals::StringLiterals;

TWMIQuery::TWMIQuery(QList<rq::WmiObject> rows)
    : m_rows(std::move(rows))
{
}

bool TWMIQuery::Next()
{
    m_wbemObject = {};
    if (m_next >= m_rows.size()) {
        m_iValue = 0;
        return false;
    }
    m_wbemObject = m_rows.at(m_next++);
    m_iValue = 1;
    return true;
}

TWMI::TWMI() = default;

std::unique_ptr<TWMIQuery> TWMI::CreateQuery(const QString &wql)
{
    // The TWMIQuery constructor is private and open only to this friend class, so std::make_unique
    // cannot reach it; the query is created with new instead.
    return std::unique_ptr<TWMIQuery>(new TWMIQuery(m_wmiService.execQuery(wql)));
}

void TWMI::GetOSInfo()
{
    {
        const auto query = CreateQuery(u"SELECT Caption,Ostype,Version FROM CIM_OperatingSystem"_s);
        while (query->Next()) {
            const rq::WmiObject &os = query->WbemObject();
            m_caption = os.property(u"Caption"_s).toString();
            m_osType = os.property(u"OSType"_s).toString();
            m_version = os.property(u"Version"_s).toString();
        }
    }
    const auto query = CreateQuery(u"SELECT AddressWidth FROM Win32_Processor"_s);
    while (query->Next())
        m_addressWidth = query->WbemObject().property(u"AddressWidth"_s).toInt();
}
