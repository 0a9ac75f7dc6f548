/*
 * Connects to an SQLite or SQLCipher database and gives queries their rows. Connection parses its
 * connection string, then opens the file read-write, registers the folding collation and keys it.
 * It tries a remembered raw key first and the password after. handle() opens on demand. Query
 * registers with its Connection, and Open runs the SQL once, keeping every row, the column names,
 * a lowercase name index and each column's origin table and column in memory. Navigation moves
 * over those rows, posting any pending edit first. A Field is a name bound to a query that reads
 * through value() and writes through setValue into the edit buffer.
 */
#include "platform/dataset.h"
#include "platform/dataset_statement.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <limits>
#include <mutex>

using namespace Qt::Literals::StringLiterals;

namespace rq::db {

using namespace detail;

namespace {

// The value that `wanted` stands for in a column whose value is `stored`.
bool sameValue(const QVariant &stored, const QVariant &wanted)
{
    // Null never matches anything, not even another null.
    if (stored.isNull() || wanted.isNull())
        return false;
    switch (stored.typeId()) {
    // In an integer column, a wanted double compares numerically (3.0 matches 3). Anything else
    // must convert to an integer: "3" matches, "abc" does not.
    case QMetaType::LongLong: {
        if (wanted.typeId() == QMetaType::Double)
            return wanted.toDouble() == double(stored.toLongLong());
        bool ok = false;
        const qlonglong number = wanted.toLongLong(&ok);
        return ok && number == stored.toLongLong();
    }
    case QMetaType::Double: {
        bool ok = false;
        const double number = wanted.toDouble(&ok);
        return ok && number == stored.toDouble();
    }
    case QMetaType::QByteArray:
        return wanted.toByteArray() == stored.toByteArray();
    default:
        // Text compares exactly, with case, unlike the folding collation.
        return wanted.toString() == stored.toString();
    }
}

QString closedMessage(const QString &name)
{
    return name + u": Cannot perform this operation on a closed dataset"_s;
}

// A text as the collation sees it: the accents taken off the letters they stand on,
// and the letters' case folded.
QString folded(QStringView text)
{
    // Decomposition turns "é" into "e" plus a non-spacing accent, which is then removed. After
    // case folding, "Élan" and "elan" compare equal.
    QString letters = text.toString().normalized(QString::NormalizationForm_D);
    letters.removeIf([](QChar c) { return c.category() == QChar::Mark_NonSpacing; });
    return letters.toCaseFolded();
}

int compareFolded(void *, int leftBytes, const void *left, int rightBytes, const void *right)
{
    // SQLite gives the lengths in bytes, and each UTF-16 code unit takes 2.
    const QStringView a(static_cast<const char16_t *>(left), leftBytes / 2);
    const QStringView b(static_cast<const char16_t *>(right), rightBytes / 2);
    return folded(a).compare(folded(b));
}

// Guards the remembered keys, which any thread may read or add to.
std::mutex rememberedLock;

QHash<QByteArray, QByteArray> &remembered()
{
    // Created on first use and kept for the life of the process.
    static QHash<QByteArray, QByteArray> keys;
    return keys;
}

QByteArray keyName(const QString &password, const QByteArray &salt)
{
    // A NUL separates the password from the salt within the map's key.
    return password.toUtf8() + '\0' + salt;
}

// The key remembered for the password and the salt that `file` begins with; empty when
// there is none or the file cannot be read (the open then fails with its own reason).
QByteArray rememberedKey(const QString &file, const QString &password)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    // The salt is the file's first 16 bytes, the size rememberCipherKey requires. A shorter file
    // has no remembered key.
    const QByteArray salt = in.read(16);
    const std::lock_guard lock(rememberedLock);
    return salt.size() == 16 ? remembered().value(keyName(password, salt)) : QByteArray();
}

QString passwordKeying(const QString &password)
{
    // Single quotes are doubled so the password stays one literal: it's becomes 'it''s'.
    return u"PRAGMA key = '"_s + QString(password).replace(u'\'', u"''"_s) + u'\'';
}

QString rawKeying(const QByteArray &key)
{
    // The x'…' hex form hands SQLCipher the raw key bytes instead of a passphrase to derive one
    // from.
    return u"PRAGMA key = \"x'"_s + QString::fromLatin1(key.toHex()) + u"'\""_s;
}

// Opens `file`, keys it with `keying` (nothing when empty) and reads it once.
sqlite3 *openAndRead(const QString &file, const QString &keying)
{
    sqlite3 *db = nullptr;
    // Without SQLITE_OPEN_CREATE, a missing file fails instead of being created.
    const int rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        // The error is built before closing because its message is read from the handle.
        const DatabaseError error = engineError(db, rc);
        // sqlite3_open_v2 can hand back a handle even when it fails, so it is closed here.
        sqlite3_close_v2(db);
        throw error;
    }
    try {
        registerCollations(db);
        if (!keying.isEmpty())
            execute(db, keying, {});
        // The key is only tried at the first read, and a lock only shows there too.
        execute(db, u"SELECT count(*) FROM sqlite_master"_s, {});
    } catch (...) {
        // On any failure the handle is closed and never reaches the caller.
        sqlite3_close_v2(db);
        throw;
    }
    return db;
}

} // namespace

void rememberCipherKey(const QString &password, const CipherKey &key)
{
    // A salt that is not 16 bytes or a key that is not 32 bytes is ignored without an error.
    if (key.salt.size() != 16 || key.key.size() != 32)
        return;
    const std::lock_guard lock(rememberedLock);
    remembered().insert(keyName(password, key.salt), key.key);
}

void registerCollations(sqlite3 *db)
{
    // Aligned UTF-16 in the machine's byte order is what a QStringView reads directly.
    const int rc =
        sqlite3_create_collation_v2(db, TextCollation, SQLITE_UTF16_ALIGNED, nullptr, compareFolded, nullptr);
    // Each handle needs its own registration, which openAndRead does before anything runs.
    if (rc != SQLITE_OK)
        throw engineError(db, rc);
}

DatabaseError::DatabaseError(QString message, int code)
    : Error(std::move(message))
    , m_code(code)
{
}

// --- Connection -------------------------------------------------------------------

Connection::Connection() = default;

Connection::~Connection()
{
    // Closing empties every query that still points at this connection.
    Close();
}

void Connection::SetConnectionString(const QString &connectionString)
{
    m_connectionString = connectionString;
}

void Connection::Open()
{
    if (m_db)
        return;
    QString file;
    QString password;
    // Items are split on ';' and keys are matched trimmed and lowercased. "Data Source= a.db ;…"
    // gives the file "a.db". The password is kept exactly, spaces included. Items without '=' are
    // skipped, and a later key overrides an earlier one.
    for (const QString &item : m_connectionString.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype eq = item.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString key = item.left(eq).trimmed().toLower();
        if (key == u"data source"_s)
            file = item.mid(eq + 1).trimmed();
        else if (key == u"jet oledb:database password"_s)
            password = item.mid(eq + 1);
    }
    // An empty name would give a private temporary database instead of a failure.
    if (file.isEmpty())
        throw engineError(nullptr, SQLITE_CANTOPEN);

    if (!password.isEmpty()) {
        // Only SQLITE_NOTADB (the key does not fit) falls back to the password. Any other failure,
        // such as a busy or missing file, is rethrown.
        if (const QByteArray key = rememberedKey(file, password); !key.isEmpty()) {
            try {
                m_db = openAndRead(file, rawKeying(key));
                return;
            } catch (const DatabaseError &error) {
                // A remembered key that does not fit this engine: the password decides.
                if (error.code() != SQLITE_NOTADB)
                    throw;
            }
        }
    }
    // Without a password, nothing is keyed.
    m_db = openAndRead(file, password.isEmpty() ? QString() : passwordKeying(password));
}

void Connection::Close()
{
    // The queries stay registered and are only emptied, so they can open again.
    for (Query *query : std::as_const(m_queries))
        query->Close();
    // sqlite3_close_v2 puts off the real close until any unfinished statements are finalized.
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
}

sqlite3 *Connection::handle()
{
    // Like the components it stands in for, a query connects its connection itself.
    if (!m_db)
        Open();
    // This may throw on the first use, because it opens the connection there.
    return m_db;
}

int Connection::Execute(const QString &sql, const QVariantList &parameters)
{
    // Returns sqlite3_changes, the row count of the last INSERT, UPDATE or DELETE on this handle.
    return execute(handle(), sql, parameters);
}

int Command::Execute(const QVariantList &parameters)
{
    return execute(m_connection.handle(), m_text, parameters);
}

// --- Field -------------------------------------------------------------------------

Field::Field(Query &query, const QString &name)
    : m_query(&query)
    , m_name(name)
{
    // Each declared field name is recorded, and Open refuses an SQL text whose result lacks it.
    query.m_declared.append(name);
}

QVariant Field::Value() const
{
    // Reads through each time, so the value follows the current row or the edit buffer.
    return m_query->value(m_name);
}

bool Field::IsNull() const
{
    return Value().isNull();
}

QString Field::AsString() const
{
    const QVariant v = Value();
    return v.isNull() ? QString() : v.toString();
}

int Field::AsInteger() const
{
    const QVariant v = Value();
    // Null reads as 0.
    if (v.isNull())
        return 0;
    bool ok = false;
    const qlonglong number = v.toLongLong(&ok);
    // A non-numeric text or a number outside int throws. For example, 3000000000 is refused.
    if (!ok || number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        throw DatabaseError(u"'%1' is not a valid integer value"_s.arg(v.toString()), 0);
    return int(number);
}

void Field::SetValue(const QVariant &value) const
{
    m_query->setValue(m_name, value);
}

// --- Query -------------------------------------------------------------------------

Query::Query(Connection &connection, QString name)
    : m_connection(connection)
    , m_name(std::move(name))
{
    // The connection is held by reference and must outlive this query; the destructor unregisters
    // it.
    m_connection.m_queries.append(this);
}

Query::~Query()
{
    m_connection.m_queries.removeOne(this);
}

void Query::SetSQL(const QString &sql)
{
    // Any old rows are dropped so they never pair with new SQL. Open must be called again.
    Close();
    m_sql = sql;
}

void Query::Open()
{
    if (Active())
        return;
    Statement statement(m_connection.handle(), m_sql);
    statement.bind(m_parameters);
    const int count = sqlite3_column_count(statement);
    // Opening only ever reads: a text that returns no rows is refused before it runs.
    if (count == 0)
        throw DatabaseError(m_name + u": The SQL text returns no rows"_s, SQLITE_MISUSE);

    QStringList columns;
    QHash<QString, int> index;
    QList<Origin> origins;
    for (int i = 0; i < count; ++i) {
        columns.append(QString::fromUtf8(sqlite3_column_name(statement, i)));
        // When two columns share a name, the later one wins in the index.
        index.insert(columns.last().toLower(), i);
        // Expression columns have no table or column origin. setValue then refuses them, and
        // tableOfChanges skips them.
        const char *table = sqlite3_column_table_name(statement, i);
        const char *column = sqlite3_column_origin_name(statement, i);
        origins.append(
            {table ? QString::fromUtf8(table) : QString(), column ? QString::fromUtf8(column) : QString()});
    }
    for (const QString &declared : std::as_const(m_declared))
        if (!index.contains(declared.toLower()))
            throw DatabaseError(u"%1: Field '%2' not found"_s.arg(m_name, declared), 0);

    QList<QVariantList> rows;
    while (statement.step()) {
        QVariantList row;
        row.reserve(count);
        for (int i = 0; i < count; ++i)
            row.append(statement.column(i));
        rows.append(std::move(row));
    }
    // Members are assigned only after every row is read, so a failing step leaves the query closed
    // and empty.
    m_columns = std::move(columns);
    m_index = std::move(index);
    m_origins = std::move(origins);
    m_rows = std::move(rows);
    m_state = State::Browse;
    m_current = 0;
    // An empty result is at Eof from the start.
    m_eof = m_rows.isEmpty();
}

void Query::Close()
{
    // Any pending edit is discarded without being written.
    m_state = State::Inactive;
    m_columns.clear();
    m_index.clear();
    m_origins.clear();
    m_rows.clear();
    m_buffer.clear();
    m_changed.clear();
    m_current = 0;
    m_eof = true;
}

void Query::Requery()
{
    requireActive();
    // Pending changes are posted, then the same SQL and parameters run again, and the position
    // returns to the first row.
    Post();
    Close();
    Open();
}

int Query::ExecSQL()
{
    // Runs the SQL without touching the held rows or state, and returns the change count.
    return execute(m_connection.handle(), m_sql, m_parameters);
}

void Query::requireActive() const
{
    if (!Active())
        throw DatabaseError(closedMessage(m_name), 0);
}

void Query::First()
{
    requireActive();
    Post();
    m_current = 0;
    m_eof = m_rows.isEmpty();
}

void Query::Next()
{
    requireActive();
    Post();
    // On the last row, Next sets Eof but stays on that row.
    if (m_current + 1 < m_rows.size())
        ++m_current;
    else
        m_eof = true;
}

void Query::Last()
{
    requireActive();
    Post();
    // An empty result gives 0. Last also reports Eof while it stays on the last row.
    m_current = std::max(0, int(m_rows.size()) - 1);
    m_eof = true;
}

bool Query::Eof() const
{
    // A closed query reads as Eof instead of throwing, so read loops simply end.
    return !Active() || m_eof;
}

int Query::RecordCount() const
{
    requireActive();
    return int(m_rows.size());
}

bool Query::Locate(const QString &column, const QVariant &value)
{
    requireActive();
    Post();
    // Unknown columns throw. The search starts at the top, and when nothing matches the position
    // stays where it was.
    const int at = columnIndex(column);
    for (int row = 0; row < m_rows.size(); ++row) {
        if (sameValue(m_rows.at(row).at(at), value)) {
            m_current = row;
            m_eof = false;
            return true;
        }
    }
    return false;
}

Field Query::FieldByName(const QString &name)
{
    requireActive();
    // Called only for its throw on an unknown name.
    columnIndex(name);
    return Field(this, name);
}

int Query::columnIndex(const QString &name) const
{
    const auto it = m_index.constFind(name.toLower());
    if (it == m_index.cend())
        throw DatabaseError(u"%1: Field '%2' not found"_s.arg(m_name, name), 0);
    return *it;
}

QVariant Query::value(const QString &name) const
{
    requireActive();
    const int at = columnIndex(name);
    // While editing or inserting, values come from the buffer.
    if (m_state == State::Edit || m_state == State::Insert)
        return m_buffer.at(at);
    // An empty result reads as null.
    return m_rows.isEmpty() ? QVariant() : m_rows.at(m_current).at(at);
}

void Query::setValue(const QString &name, const QVariant &value)
{
    requireActive();
    const int at = columnIndex(name);
    if (m_state != State::Edit && m_state != State::Insert)
        throw DatabaseError(m_name + u": Dataset not in edit or insert mode"_s, 0);
    // A column with no origin column, such as a computed one, cannot be set.
    if (m_origins.at(at).column.isEmpty())
        throw DatabaseError(u"%1: Field '%2' cannot be modified"_s.arg(m_name, name), 0);
    m_buffer[at] = value;
    // Only the flagged columns are written by Post.
    m_changed[at] = true;
}

} // namespace rq::db
