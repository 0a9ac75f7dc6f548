/*
 * Writes a Query's pending changes back to the database. Edit copies the current row into
 * m_buffer, Append first posts anything pending and starts an all-null buffer, and setValue marks
 * the columns it sets in m_changed. Post uses tableOfChanges to find the one table the changes
 * belong to, hands off to postInsert or postUpdate, and then returns to Browse. Cancel drops the
 * buffer without writing. Whenever a buffer exists, m_changed has one flag per column, and both
 * helpers index them by column position.
 */
#include "platform/dataset.h"
#include "platform/dataset_statement.h"

using namespace Qt::Literals::StringLiterals;

// Writing a query's rows back: the current row after Edit, a new one after Append.
namespace rq::db {

using namespace detail;

void Query::Edit()
{
    requireActive();
    // Editing while already editing or inserting does nothing, so the buffer keeps the values set
    // so far.
    if (m_state != State::Browse)
        return;
    if (m_rows.isEmpty())
        throw DatabaseError(m_name + u": Cannot edit an empty dataset"_s, 0);
    // Unchanged columns keep the values that were read, and value() returns the buffer while
    // editing.
    m_buffer = m_rows.at(m_current);
    m_changed = QList<bool>(m_columns.size(), false);
    m_state = State::Edit;
}

void Query::Append()
{
    requireActive();
    // A pending edit or insert is written before the buffer is replaced. If that write throws, the
    // previous buffer and state stay as they were.
    Post();
    // Only the columns later set through setValue are sent, so every other column is left to the
    // table's defaults.
    m_buffer = QVariantList(m_columns.size());
    m_changed = QList<bool>(m_columns.size(), false);
    m_state = State::Insert;
}

void Query::Cancel()
{
    if (m_state != State::Edit && m_state != State::Insert)
        return;
    m_buffer.clear();
    m_changed.clear();
    m_state = State::Browse;
}

QString Query::tableOfChanges() const
{
    const bool anyChanged = m_changed.contains(true);
    // An edit that changed nothing returns no table, and Post then writes nothing.
    if (!anyChanged && m_state == State::Edit)
        return QString();
    // A new row with no value set still needs its table: that of its columns.
    QString table;
    // With changes, only changed columns count. Without changes (a new row), every column that has
    // an origin counts. Example: a comes from t1 and b from t2; changing only b gives "t2", while
    // changing both throws.
    for (int i = 0; i < m_columns.size(); ++i) {
        const QString &origin = m_origins.at(i).table;
        // Computed columns have no origin table and never decide the table.
        if ((anyChanged && !m_changed.at(i)) || origin.isEmpty())
            continue;
        if (!table.isEmpty() && origin.compare(table, Qt::CaseInsensitive) != 0)
            throw DatabaseError(m_name + u": The changes belong to more than one table"_s, 0);
        table = origin;
    }
    return table;
}

void Query::Post()
{
    if (m_state != State::Edit && m_state != State::Insert)
        return;
    const QString table = tableOfChanges();
    if (table.isEmpty() && m_state == State::Insert)
        throw DatabaseError(m_name + u": No table to insert the row into"_s, 0);
    if (!table.isEmpty()) {
        if (m_state == State::Insert)
            postInsert(table);
        else
            postUpdate(table);
    }
    // This is reached only after a successful write. On a throw, the buffer and the Edit or Insert
    // state remain, so the caller can Cancel or try again.
    m_buffer.clear();
    m_changed.clear();
    m_state = State::Browse;
}

void Query::postInsert(const QString &table)
{
    sqlite3 *db = m_connection.handle();
    QStringList names;
    QStringList marks;
    QVariantList values;
    for (int i = 0; i < m_columns.size(); ++i) {
        // A column explicitly set to null is still sent, as NULL.
        if (!m_changed.at(i))
            continue;
        names.append(quoted(m_origins.at(i).column));
        marks.append(u"?"_s);
        values.append(m_buffer.at(i));
    }
    execute(db,
            names.isEmpty() ? u"INSERT INTO %1 DEFAULT VALUES"_s.arg(quoted(table))
                            : u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(quoted(table), names.join(u", "_s),
                                                                       marks.join(u", "_s)),
            values);

    // Read the row back, so that what the table filled in itself shows.
    QVariantList row = m_buffer;
    // mine holds the query positions of the inserted table's columns, and origin holds their names
    // in the same order, so result column k goes to mine[k].
    QList<int> mine;
    QStringList origin;
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_origins.at(i).table.compare(table, Qt::CaseInsensitive) == 0) {
            mine.append(i);
            origin.append(quoted(m_origins.at(i).column));
        }
    }
    Statement back(db, u"SELECT %1 FROM %2 WHERE rowid = ?"_s.arg(origin.join(u", "_s), quoted(table)));
    // This is the rowid of the most recent successful insert on this connection, which is the row
    // just written.
    back.bind({qlonglong(sqlite3_last_insert_rowid(db))});
    // If no row comes back, the buffer's values stand unchanged.
    if (back.step())
        for (int k = 0; k < mine.size(); ++k)
            row[mine.at(k)] = back.column(k);
    // The new row goes at the end whatever the query's ordering. It becomes current, and Eof is
    // cleared so it can be read.
    m_rows.append(row);
    m_current = int(m_rows.size()) - 1;
    m_eof = false;
}

void Query::postUpdate(const QString &table)
{
    sqlite3 *db = m_connection.handle();
    QStringList sets;
    QVariantList values;
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_changed.at(i)) {
            sets.append(quoted(m_origins.at(i).column) + u" = ?"_s);
            values.append(m_buffer.at(i));
        }
    }

    // The row is found by the table's key when the query holds all of it, else by every
    // value of the table that the query read.
    QStringList key;
    {
        // In table_info, result column 1 is the column name and column 5 is its position in the
        // primary key (0 when it is not part of it). Names are lowercased so they match the
        // origins without regard to case.
        Statement info(db, u"PRAGMA table_info(%1)"_s.arg(quoted(table)));
        info.bind({});
        while (info.step())
            if (info.column(5).toInt() > 0)
                key.append(info.column(1).toString().toLower());
    }
    QList<int> byKey;
    QList<int> byAll;
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_origins.at(i).table.compare(table, Qt::CaseInsensitive) != 0)
            continue;
        byAll.append(i);
        if (key.contains(m_origins.at(i).column.toLower()))
            byKey.append(i);
    }
    // The key is used only when every key column was read. Example: with key (id), reading id and
    // name gives WHERE "id" IS ?, while reading name alone gives WHERE "name" IS ?.
    const bool keyed = !key.isEmpty() && byKey.size() == key.size();
    QStringList where;
    // IS lets NULL match NULL. The old values come from m_rows, not the buffer, and follow the SET
    // values, matching the order of the placeholders.
    for (int i : keyed ? byKey : byAll) {
        where.append(quoted(m_origins.at(i).column) + u" IS ?"_s);
        values.append(m_rows.at(m_current).at(i));
    }

    // The savepoint lets an update that hit zero or several rows be undone, whether or not a
    // transaction is open.
    execute(db, u"SAVEPOINT rq_post"_s, {});
    int changed = 0;
    try {
        changed = execute(
            db, u"UPDATE %1 SET %2 WHERE %3"_s.arg(quoted(table), sets.join(u", "_s), where.join(u" AND "_s)),
            values);
    } catch (...) {
        // ROLLBACK TO keeps the savepoint on the stack, so RELEASE must follow to remove it.
        execute(db, u"ROLLBACK TO rq_post"_s, {});
        execute(db, u"RELEASE rq_post"_s, {});
        throw;
    }
    // Never change another row than the one read, nor several at once.
    if (changed != 1) {
        execute(db, u"ROLLBACK TO rq_post"_s, {});
        execute(db, u"RELEASE rq_post"_s, {});
        throw DatabaseError(changed == 0
                                ? u"Row cannot be located for updating. Some values may have been "
                                  u"changed since it was last read."_s
                                : u"Insufficient key column information for updating or refreshing."_s,
                            0);
    }
    execute(db, u"RELEASE rq_post"_s, {});
    // Unlike an insert, the row is not read back, so any value the table changed itself is not
    // seen.
    m_rows[m_current] = m_buffer;
}

} // namespace rq::db
