#pragma once

#include "platform/errors.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

struct sqlite3;

// The data access the assistant was written against: a connection to a
// password-protected database file, static-cursor queries with a current row, and a
// command that runs one statement. The files are SQLCipher databases; the method names
// are those of the components the callers expect (Open, Requery, Locate, FieldByName).
//
// Values reach a statement only as bound parameters, by position ("?" in the text);
// nothing is ever pasted into SQL text. Every statement is exactly one statement.
namespace rq::db {

class DatabaseError : public Error
{
  public:
    DatabaseError(QString message, int code);
    // The engine's result code (SQLITE_CANTOPEN, SQLITE_NOTADB, SQLITE_BUSY...), or 0
    // for a misuse that the layer itself detects.
    int code() const noexcept { return m_code; }

  private:
    int m_code;
};

class Query;

// The collation that the catalogue's texts are declared with ("COLLATE NOCASE_NOACCENT"
// in the schema): letters compare without regard to case or accents, as the engine the
// assistant was written for compared them, so "área", "Area" and "AREA" are equal and
// all come before "Banco". Every connection of this layer has it. Code that opens a
// database file by other means registers it on that handle before the file's tables
// are used, or a statement that needs it fails with "no such collation sequence".
inline constexpr char TextCollation[] = "NOCASE_NOACCENT";
void registerCollations(sqlite3 *db);

// SQLCipher makes a file's key from its password and the 16 bytes of salt the file
// begins with, slowly on purpose (some 50 ms a time, more on a busy machine). A key
// worked out beforehand for a password and a salt lets a connection key such a file
// with the key itself and skip that: the build works out the key of the databases it
// delivers (Tdm remembers it). The file stays one that its password opens, and a file
// with any other salt is opened with the password as always. Thread-safe.
struct CipherKey
{
    QByteArray salt; // 16 bytes
    QByteArray key;  // 32 bytes; as secret as the password
};
void rememberCipherKey(const QString &password, const CipherKey &key);

// One database file, opened with the password of its connection string. The string
// has the form the assistant builds ("Provider=...;Data Source=<file>;...;
// Jet OLEDB:Database Password=<password>;"); only "Data Source" and the password are
// read, the other items name settings that this engine has no use for. Opening never
// creates a file, and it reads the file once, so that a missing file, a wrong password
// and a file locked by someone else all fail here with the engine's own message.
class Connection
{
  public:
    Connection();
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Takes effect at the next Open. There is deliberately no getter: the string holds
    // the password.
    void SetConnectionString(const QString &connectionString);

    void Open();
    // Closes every query of this connection first.
    void Close();
    bool Connected() const { return m_db != nullptr; }

    // Runs one statement that returns no rows; the number of rows it changed.
    int Execute(const QString &sql, const QVariantList &parameters = {});

  private:
    friend class Query;
    friend class Command;
    sqlite3 *handle();

    QString m_connectionString;
    sqlite3 *m_db = nullptr;
    QList<Query *> m_queries;
};

// A column of a query's current row, by name (case-insensitive, as the callers wrote
// them). Made by Query::FieldByName, or declared once with the query as a persistent
// field: a query does not open when a declared field is not among its columns.
class Field
{
  public:
    Field(Query &query, const QString &name); // persistent field

    QString FieldName() const { return m_name; }
    QVariant Value() const;
    bool IsNull() const;
    // Null reads as an empty text and as 0.
    QString AsString() const;
    int AsInteger() const;

    // Only while the query is being edited or appended to (Edit, Append).
    void SetValue(const QVariant &value) const;

  private:
    friend class Query;
    Field(Query *query, QString name)
        : m_query(query)
        , m_name(std::move(name))
    {
    }

    Query *m_query;
    QString m_name;
};

// A query with a static cursor: Open runs the SQL text once and keeps every row, so the
// rows do not change until Requery or the next Open. The current row moves with First,
// Next, Last and Locate; Next past the last row sets Eof and leaves the last row current.
class Query
{
  public:
    enum class State { Inactive, Browse, Edit, Insert };

    explicit Query(Connection &connection, QString name = {});
    ~Query();
    Query(const Query &) = delete;
    Query &operator=(const Query &) = delete;

    QString Name() const { return m_name; }

    // Setting the text closes the query.
    void SetSQL(const QString &sql);
    QString SQL() const { return m_sql; }
    // One value per "?" of the text, in order; kept for every later Open and Requery.
    void SetParameters(const QVariantList &parameters) { m_parameters = parameters; }
    QVariantList Parameters() const { return m_parameters; }

    void Open(); // nothing happens when already open
    void Close();
    void Requery();
    bool Active() const { return m_state != State::Inactive; }
    State state() const { return m_state; }

    // Runs the text as a statement that returns no rows; the number of rows changed.
    int ExecSQL();

    void First();
    void Next();
    void Last();
    bool Eof() const;
    int RecordCount() const;

    // Makes current the first row whose `column` holds exactly `value`: the whole value,
    // with letters in the case given. A value is taken in the column's own type, so the
    // text "158" finds the number 158. Returns false, and moves nothing, when no row has
    // it.
    bool Locate(const QString &column, const QVariant &value);

    Field FieldByName(const QString &name);
    QStringList FieldNames() const { return m_columns; }

    // Writing through the fields: Edit changes the current row, Append makes a new one;
    // Post writes it to the column's table (a new row is read back, so auto-numbers and
    // defaults show), Cancel forgets it. A failed Post leaves the query as it was before
    // Post.
    void Edit();
    void Append();
    void Post();
    void Cancel();

  private:
    friend class Field;
    friend class Connection;
    struct Origin
    {
        QString table;
        QString column;
    };

    void requireActive() const;
    int columnIndex(const QString &name) const;
    QVariant value(const QString &name) const;
    void setValue(const QString &name, const QVariant &value);
    QString tableOfChanges() const;
    void postInsert(const QString &table);
    void postUpdate(const QString &table);

    Connection &m_connection;
    QString m_name;
    QString m_sql;
    QVariantList m_parameters;
    QStringList m_declared; // persistent fields

    State m_state = State::Inactive;
    QStringList m_columns;
    QHash<QString, int> m_index; // lower-case name -> column
    QList<Origin> m_origins;
    QList<QVariantList> m_rows;
    int m_current = 0;
    bool m_eof = true;

    QVariantList m_buffer; // the row being edited or appended
    QList<bool> m_changed;
};

// Runs one statement with its parameters on a connection.
class Command
{
  public:
    explicit Command(Connection &connection)
        : m_connection(connection)
    {
    }

    void SetCommandText(const QString &sql) { m_text = sql; }
    QString CommandText() const { return m_text; }
    // The number of rows changed; raises DatabaseError on any failure.
    int Execute(const QVariantList &parameters = {});

  private:
    Connection &m_connection;
    QString m_text;
};

} // namespace rq::db
