#include "system/report/ulog.h"

#include "platform/clock.h"
#include "shared/UWMI.h"
#include "system/catalogue/core/udm.h"
#include "system/report/UProtocolo.h"
#include "system/startup/forms.h"
#include "system/webservice/core/uIdmserver.h"

using namespace Qt::Literals::StringLiterals;

namespace {

QString cut(const QString &text, qsizetype capacity)
{
    return text.left(capacity);
}

// The first row's value of `property` from `wql` on the controller's connection.
QString firstRowValue(TWMI *wmi, const QString &wql, const QString &property)
{
    auto query = wmi->CreateQuery(wql);
    if (!query->Next())
        throw rq::Error(u"The query gave no row."_s);
    return query->WbemObject().property(property).toString();
}

} // namespace

TRel::TRel(Forms &forms)
    : m_forms(forms)
{
}

void TRel::inicializar(RunFactsSource source)
{
    m_facts = std::move(source);
    Tdm *dm = m_forms.dm;
    dm->adoLogConn.Close();
    dm->adoLogConn.Open();
    // The run needs no older row before its end, where they are sent: the dataset holds
    // the last row alone, which once inserted is the run's own. A report of thousands
    // of unsent rows would otherwise be read whole before the first page, and again
    // after every update.
    dm->systemlog.Close();
    dm->systemlog.SetSQL(u"select * from systemlog where id = (select max(id) from systemlog)"_s);
    dm->systemlog.Open();

    const RunFacts facts = m_facts();
    m_logs.SysVersion = cut(facts.version, 20);
    m_logs.Os = cut(facts.os, 250);
    SetUsuarioandOwner();
    SetMacAddress();
    m_logs.status = u"1"_s;
    m_logs.ultimaacao = u"10"_s;
    m_logs.ClienteNome = cut(facts.clientName, 150);
    m_logs.ClienteCpf = cut(facts.clientCpf, 20);
    m_forms.Ptr->Initialize();
    insertRow();
}

void TRel::SetUsuarioandOwner()
{
    try {
        TWMI *wmi = m_facts ? m_facts().machine : nullptr;
        if (!wmi)
            return;
        auto query = wmi->CreateQuery(u"SELECT CSName,RegisteredUser FROM Win32_OperatingSystem"_s);
        if (query->Next()) {
            m_logs.Usuario = cut(query->WbemObject().property(u"RegisteredUser"_s).toString(), 250);
            m_logs.Owner = cut(query->WbemObject().property(u"CSName"_s).toString(), 250);
        }
    } catch (const std::exception &) {
        // the machine fields stay as they were; the row is still written
    }
}

void TRel::SetMacAddress()
{
    try {
        if (TWMI *wmi = m_facts ? m_facts().machine : nullptr)
            m_logs.MacAddress = cut(
                firstRowValue(
                    wmi, u"SELECT MACAddress FROM Win32_NetworkAdapterConfiguration where IPEnabled=true"_s,
                    u"MACAddress"_s),
                50);
    } catch (const std::exception &) {
    }
}

void TRel::insertRow()
{
    const RunFacts facts = m_facts();
    Tdm *dm = m_forms.dm;
    const QVariantList values = {
        cut(m_logs.MacAddress, 50),
        cut(m_logs.Owner, 200),
        cut(m_logs.Usuario, 200),
        cut(facts.ip, 50),
        cut(m_logs.Os, 200),
        cut(facts.cpu, 200),
        cut(facts.memory, 200),
        cut(facts.memoryFree, 200),
        cut(facts.diskCapacity, 200),
        cut(facts.diskFree, 200),
        facts.city,
        facts.state,
        m_logs.SysVersion,
        m_forms.Ptr->GetProtocol(),
    };
    try {
        dm->adoLogConn.Execute(
            u"insert into systemlog (macadress, pcname, windowsuser, externalipv4, "
            u"operationsystem, cpu, memory_capacity, memory_free, disk_capacity, disk_free, "
            u"city, state, systemversion, protocol) "
            u"values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
            values);
        if (dm->systemlog.Active())
            dm->systemlog.Requery();
        else
            dm->systemlog.Open();
        dm->systemlog.Last();
        rq::db::Query maxId(dm->adoLogConn);
        maxId.SetSQL(u"Select Max(id) as id from systemlog"_s);
        maxId.Open();
        SystemId = maxId.FieldByName(u"id"_s).AsString();
    } catch (const std::exception &) {
        // Without a row of its own the run writes no updates; older rows are still sent.
        SystemId.clear();
    }
}

void TRel::updateRow()
{
    if (SystemId.isEmpty())
        return;
    const RunFacts facts = m_facts();
    Tdm *dm = m_forms.dm;
    dm->adoLogConn.Execute(
        u"update systemlog set protocol = ?, productid = ?, chipset = ?, "
        u"idlastuserinteraction = ?, idsystemstatus = ?, systemtotaltime = ?, downloadsize = ?, "
        u"useractions = ?, firmwaredownloadtime = ?, cd_nome = ?, cd_cpf = ?, cd_telefone = ?, "
        u"cd_email = ?, productname = ? where id = ?"_s,
        {m_forms.Ptr->GetProtocol(), facts.productId, facts.chipset, m_logs.ultimaacao, m_logs.status,
         facts.totalTime, facts.firmwareDownloaded, m_logs.log, facts.firmwareDownloadTime, facts.clientName,
         facts.clientCpf, facts.clientPhone, facts.clientEmail, facts.model, SystemId});
    dm->systemlog.Requery();
    dm->systemlog.Last();
}

void TRel::SetStatus(const QString &code)
{
    m_logs.status = cut(code, 50);
    updateRow();
}

void TRel::SetUltimaAcao(const QString &code)
{
    m_logs.ultimaacao = cut(code, 50);
    updateRow();
}

void TRel::SetChipset(const QString &chipset)
{
    m_logs.Chipset = cut(chipset, 20);
    updateRow();
}

void TRel::SetRel(const QString &text)
{
    m_logs.log += m_forms.clock->now().toString(u"dd/MM/yyyy hh:mm:ss"_s) + u"  -  "_s + text + u"\r\n"_s;
    updateRow();
}

void TRel::SetCodigoProduto(const QString &code)
{
    m_logs.CodigoProduto = cut(code, 10);
}

void TRel::SetDownloadTime(const QString &time)
{
    m_logs.Downloadtime = cut(time, 20);
}

namespace {

// The unsent rows go a page at a time, so the upload holds one page in memory, not every
// row a long time without the network has left. The rows the service stored are marked
// together at most every second, in one transaction, not with a journal and its disk
// flushes a row: a run killed meanwhile sends those stored rows again with its next end,
// and no row is marked before the service has stored it.
constexpr int UnsentPage = 128;
constexpr quint32 MarkEveryMs = 1000;

// The rows stored and not marked yet.
class SentMarks
{
  public:
    SentMarks(rq::db::Connection &log, rq::Clock &clock)
        : m_log(log)
        , m_clock(clock)
        , m_since(clock.tickCount())
    {
    }
    ~SentMarks() { flush(); }

    void add(const QString &id)
    {
        m_ids.append(id);
        if (rq::ticksBetween(m_since, m_clock.tickCount()) >= MarkEveryMs)
            flush();
    }

    // Marks them all or none: what the disk refuses stays unsent and goes again with a
    // later run.
    void flush()
    {
        m_since = m_clock.tickCount();
        if (m_ids.isEmpty())
            return;
        try {
            m_log.Execute(u"begin"_s);
            for (const QString &id : std::as_const(m_ids))
                m_log.Execute(u"update systemlog set LogEnviadoServer = 'S' where id = ?"_s, {id});
            m_log.Execute(u"commit"_s);
        } catch (const std::exception &) {
            try {
                m_log.Execute(u"rollback"_s);
            } catch (const std::exception &) {
                // a failed begin or commit has left no transaction open
            }
        }
        m_ids.clear();
    }

  private:
    rq::db::Connection &m_log;
    rq::Clock &m_clock;
    quint32 m_since;
    QStringList m_ids;
};

} // namespace

void TRel::EnviaSystemLog()
{
    Tdm *dm = m_forms.dm;
    // An end often sets its error code last, and a code alone does not rewrite the row:
    // without this the maker would get the run's protocol as it stood before its end.
    try {
        updateRow();
    } catch (const std::exception &) {
        // the row goes as it was last stored
    }
    rq::core::Idmserver service(m_forms.endpoints);
    const QString key = m_forms.endpoints.webServiceKey;
    // A query of its own: the data module's keeps the run's row for what follows.
    rq::db::Query unsent(dm->adoLogConn, u"systemlog"_s);
    unsent.SetSQL(
        u"select * from systemlog where LogEnviadoServer = 'N' and id > ? order by id limit %1"_s.arg(
            UnsentPage));
    SentMarks sent(dm->adoLogConn, *m_forms.clock);
    qint64 after = 0; // the last id of the page before
    for (;;) {
        try {
            unsent.Close();
            unsent.SetParameters({after});
            unsent.Open();
            unsent.First();
        } catch (const std::exception &) {
            return; // nothing more to send is known; the end of the run goes on
        }
        if (unsent.Eof())
            return;
        for (; !unsent.Eof(); unsent.Next()) {
            const rq::db::Field id = unsent.FieldByName(u"id"_s);
            after = id.Value().toLongLong();
            try {
                rq::core::RecebeSystemLogArgs args;
                args.Key = key;
                for (const auto &[column, field] : rq::core::RecebeSystemLogArgs::rowFields())
                    args.*field = unsent.FieldByName(QString::fromUtf16(column)).AsString();
                if (service.RecebeSystemLog(args))
                    sent.add(id.AsString());
            } catch (const std::exception &) {
                // this row stays unsent and goes with the end of a later run
            }
        }
    }
}
