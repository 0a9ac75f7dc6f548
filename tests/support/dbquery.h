#pragma once

#include "platform/dataset.h"

namespace rq::test {

// What `sql` gives on `db` in the first column of its first row, as a whole number
// ("select count(*) from ...").
inline int scalar(rq::db::Connection &db, const QString &sql)
{
    rq::db::Query q(db, QStringLiteral("scalar"));
    q.SetSQL(sql);
    q.Open();
    return q.FieldByName(q.FieldNames().constFirst()).AsInteger();
}

} // namespace rq::test
