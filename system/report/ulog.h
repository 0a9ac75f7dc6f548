#pragma once

#include <QObject>
#include <QString>

struct Forms;

// The run report: one row of the report database per run, rewritten at every step
// and sent to the maker's web service at the end of the run.
class TRel : public QObject
{
    Q_OBJECT
public:
    explicit TRel(Forms &forms);

    // Starts the run's report: a new row and a new protocol number.
    void inicializar();
    // Sends every report row not sent yet to the maker's web service.
    void EnviaSystemLog();

    void SetChipset(const QString &chipset);
    void SetStatus(const QString &status);
    void SetUltimaAcao(const QString &acao);
    // Appends one time-stamped line to the run log.
    void SetRel(const QString &text);

private:
    Forms &m_forms;
};
