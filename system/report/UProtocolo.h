#pragma once

#include <QObject>
#include <QString>

struct Forms;

// The run's protocol number, 18 characters: two-digit year, day and month and the
// seconds and milliseconds of the run's start, "-", the error code, "-", the operation
// type. The main window shows it from the first change of either code on.
class TPtr : public QObject
{
    Q_OBJECT
  public:
    explicit TPtr(Forms &forms);

    void Initialize();
    QString GetProtocol() const;
    // The number's two codes, as the setters left them: whoever needs one reads it here
    // rather than cutting it out of the number.
    QString GetCodigoErro() const;
    QString GetTipoOperacao() const;
    void SetCodigoErro(const QString &code);
    void SetTipoOperacao(const QString &type);

  private:
    void refreshLabel();

    Forms &m_forms;
    // Single-byte texts of fixed capacity, as the number's parts are kept.
    QByteArray m_date;  // 6 characters
    QByteArray m_time;  // 5 characters
    QByteArray m_error; // at most 3
    QByteArray m_type;  // at most 2
};
