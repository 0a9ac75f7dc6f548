#pragma once

#include "system/webservice/core/uIdmserver.h"

#include <QList>
#include <QString>

#include <mutex>

// The demo web service's store of the report rows that `RecebeSystemLog` receives: one
// line of JSON per row, {"received": <UTC time>, "row": {<the 26 columns>}}, in the
// order received. Every row is on disk before it counts as stored, and a crash while
// one is written never leaves half of it behind: a last line without its end is cut
// off before the next row is added, and never read.
namespace rq::demo {

class SystemLogRecord
{
  public:
    explicit SystemLogRecord(QString path);

    // Raises rq::Error when the row could not be stored; the file is then as before.
    void append(const rq::core::RecebeSystemLogArgs &row);

    // The stored rows, oldest first, without the key (it is never stored).
    QList<rq::core::RecebeSystemLogArgs> rows() const;

    const QString &path() const { return m_path; }

  private:
    QString m_path;
    mutable std::mutex m_mutex;
};

} // namespace rq::demo
