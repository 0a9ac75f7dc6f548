/*
 * Thin SQLite helpers shared by the dataset implementation files. engineError turns a result code
 * into a DatabaseError carrying the engine's message, and quoted makes a safe identifier.
 * Statement owns one prepared statement: it is prepared in the constructor, bound with bind before
 * stepping, and column is read only after step returned true. execute chains these to run a
 * statement to completion.
 */
#pragma once

// The engine's side of the dataset layer, shared by its implementation files only.
#include "platform/dataset.h"

#include <sqlcipher/sqlite3.h>

namespace rq::db::detail {

using namespace Qt::Literals::StringLiterals;

inline DatabaseError engineError(sqlite3 *db, int rc)
{
    // With a handle, sqlite3_errmsg describes its latest failure. Without one, sqlite3_errstr
    // gives the generic text for the code.
    const char *text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    return DatabaseError(QString::fromUtf8(text), rc);
}

inline QString quoted(const QString &identifier)
{
    // Double quotes are doubled inside the quotes: a"b becomes "a""b".
    return u'"' + QString(identifier).replace(u'"', u"\"\""_s) + u'"';
}

// One prepared statement, finalized with the object. A text that holds more than one
// statement is refused before anything runs, so a statement can never bring a second
// one along.
class Statement
{
  public:
    Statement(sqlite3 *db, const QString &sql)
        : m_db(db)
    {
        const QByteArray text = sql.toUtf8();
        const char *tail = nullptr;
        // The length is given in UTF-8 bytes.
        const int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_stmt, &tail);
        if (rc != SQLITE_OK)
            throw engineError(db, rc);
        // A success without a statement means the text held only whitespace or comments.
        if (!m_stmt)
            throw DatabaseError(u"The SQL text holds no statement"_s, SQLITE_MISUSE);
        sqlite3_stmt *second = nullptr;
        // Trailing whitespace or comments prepare to nothing and pass. A second statement, or text
        // that fails to prepare, is refused, and m_stmt is finalized by hand because the
        // destructor never runs after a constructor throws.
        const int rest = sqlite3_prepare_v2(db, tail, -1, &second, nullptr);
        sqlite3_finalize(second);
        if (rest != SQLITE_OK || second) {
            sqlite3_finalize(m_stmt);
            throw DatabaseError(u"The SQL text holds more than one statement"_s, SQLITE_MISUSE);
        }
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // The implicit conversion lets the raw statement go straight to sqlite3_ functions.
    operator sqlite3_stmt *() const { return m_stmt; }

    void bind(const QVariantList &parameters)
    {
        const int expected = sqlite3_bind_parameter_count(m_stmt);
        // The count must match exactly: "id = ?" with no values throws with SQLITE_RANGE.
        if (expected != parameters.size())
            throw DatabaseError(
                u"The statement takes %1 parameters, %2 were given"_s.arg(expected).arg(parameters.size()),
                SQLITE_RANGE);
        for (int i = 0; i < expected; ++i) {
            // SQLite numbers parameters from 1.
            const int rc = bindOne(i + 1, parameters.at(i));
            if (rc != SQLITE_OK)
                throw engineError(m_db, rc);
        }
    }

    // True while a row is there to read.
    bool step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        // Any other code, such as busy or a constraint failure, throws with the engine's message.
        throw engineError(m_db, rc);
    }

    QVariant column(int i) const
    {
        // This is the type stored in this row, not the column's declared type, and SQL NULL gives
        // an invalid QVariant.
        switch (sqlite3_column_type(m_stmt, i)) {
        case SQLITE_INTEGER:
            return QVariant(qlonglong(sqlite3_column_int64(m_stmt, i)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(m_stmt, i));
        case SQLITE_TEXT:
            // The byte count is read after the text, so it counts the UTF-8 bytes actually
            // returned.
            return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, i)),
                                              sqlite3_column_bytes(m_stmt, i)));
        case SQLITE_BLOB:
            return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(m_stmt, i)),
                                       sqlite3_column_bytes(m_stmt, i)));
        default:
            return QVariant();
        }
    }

  private:
    int bindOne(int index, const QVariant &value)
    {
        if (value.isNull())
            return sqlite3_bind_null(m_stmt, index);
        switch (value.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            // A Bool binds as 0 or 1.
            return sqlite3_bind_int64(m_stmt, index, value.toLongLong());
        case QMetaType::Double:
        case QMetaType::Float:
            return sqlite3_bind_double(m_stmt, index, value.toDouble());
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, which die with this local array.
            return sqlite3_bind_blob64(m_stmt, index, bytes.constData(), sqlite3_uint64(bytes.size()),
                                       SQLITE_TRANSIENT);
        }
        default: {
            // Everything else, strings included, is bound as its toString text.
            const QByteArray text = value.toString().toUtf8();
            return sqlite3_bind_text64(m_stmt, index, text.constData(), sqlite3_uint64(text.size()),
                                       SQLITE_TRANSIENT, SQLITE_UTF8);
        }
        }
    }

    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

inline int execute(sqlite3 *db, const QString &sql, const QVariantList &parameters)
{
    Statement statement(db, sql);
    statement.bind(parameters);
    // Any rows are read and dropped. The count returned is that of the last INSERT, UPDATE or
    // DELETE.
    while (statement.step()) {
    }
    return sqlite3_changes(db);
}

} // namespace rq::db::detail
