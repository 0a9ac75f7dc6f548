#pragma once

#include "platform/wmi.h"

#include <QList>
#include <QString>

#include <memory>

// Questions to the local machine's management service in its query language, answered
// row by row. Whoever creates a TWMI owns it, and whoever calls CreateQuery owns the
// query; a query keeps its rows and no reference to the TWMI that made it, so the two
// may be freed in any order. Neither is shared between threads: each thread that asks
// makes its own.

// The answer of one query, read forward only: once Next has returned false it stays at
// the end, and another pass needs another query.
class TWMIQuery
{
  public:
    // Moves to the following row. False at the end, and then WbemObject is empty.
    bool Next();
    // The current row; empty before the first Next and after the last.
    const rq::WmiObject &WbemObject() const { return m_wbemObject; }
    // How many rows the last Next fetched: 1 or 0.
    quint32 iValue() const { return m_iValue; }

  private:
    friend class TWMI;
    explicit TWMIQuery(QList<rq::WmiObject> rows);

    QList<rq::WmiObject> m_rows;
    qsizetype m_next = 0;
    rq::WmiObject m_wbemObject;
    quint32 m_iValue = 0;
};

// One connection to the service, and the operating-system facts of the start-up.
class TWMI
{
  public:
    // Connects; throws rq::OleError when the service is unreachable.
    TWMI();

    // Runs `wql` at once. Throws rq::OleError for a malformed text, an unknown class or
    // a service that stopped answering; reading the rows never throws.
    std::unique_ptr<TWMIQuery> CreateQuery(const QString &wql);

    // Reads Caption, OSType and Version of the operating system and the processor's
    // AddressWidth, once; with several rows the last one's values stay.
    void GetOSInfo();

    QString Caption() const { return m_caption; }
    QString OSType() const { return m_osType; }
    QString Version() const { return m_version; }
    qint32 AddressWidth() const { return m_addressWidth; } // 0 before GetOSInfo

  private:
    rq::WmiService m_wmiService;
    QString m_caption;
    QString m_osType;
    QString m_version;
    qint32 m_addressWidth = 0;
};
