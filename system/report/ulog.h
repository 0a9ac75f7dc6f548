#pragma once

#include <QObject>
#include <QString>

#include <functional>

struct Forms;
class TWMI;

// What a report row says of the run besides the report's own values: the program, the
// machine, the client and the device, as they stand when the row is written.
struct RunFacts
{
    QString version;
    QString os;
    QString ip;
    QString cpu;
    QString memory;
    QString memoryFree;
    QString diskCapacity;
    QString diskFree;
    QString city;
    QString state;
    QString clientName;
    QString clientCpf;
    QString clientPhone;
    QString clientEmail;
    QString productId;
    QString chipset;
    QString model;
    QString totalTime;            // seconds since the start
    QString firmwareDownloaded;   // bytes
    QString firmwareDownloadTime; // seconds since the firmware download began
    // The machine's queries, for the user, the PC's name and the network address; none
    // leaves those fields empty.
    TWMI *machine = nullptr;
};

// Gives the facts as they stand at the moment it is asked.
using RunFactsSource = std::function<RunFacts()>;

// The run's values as the report keeps them in memory. Texts have the capacities of
// the record the report was designed with; a longer value is cut to it.
struct Tlogs
{
    QString MacAddress;    // 50
    QString Usuario;       // 250
    QString Owner;         // 250
    QString Os;            // 250
    QString Chipset;       // 20
    QString CodigoProduto; // 10
    QString status;        // 50
    QString ultimaacao;    // 50
    QString SysVersion;    // 20
    QString log;           // unlimited
    QString ClienteNome;   // 150
    QString ClienteCpf;    // 20
    QString Downloadtime;  // 20
};

// The run report: one row of the report database per run, inserted when the main
// window is first shown, rewritten after every change of status, last action, chipset
// text or log, and sent with every older unsent row to the maker's web service at the
// end of the run.
class TRel : public QObject
{
    Q_OBJECT
  public:
    explicit TRel(Forms &forms);

    // The run's row, with the facts `source` gives now and at every later rewrite.
    void inicializar(RunFactsSource source);
    void SetStatus(const QString &code);
    void SetUltimaAcao(const QString &code);
    void SetChipset(const QString &chipset);
    void SetRel(const QString &text);
    void EnviaSystemLog();
    void SetMacAddress();
    void SetUsuarioandOwner();
    void SetCodigoProduto(const QString &code);
    void SetDownloadTime(const QString &time);

    // The id of this run's row; empty while the run has none.
    QString SystemId;
    const Tlogs &logs() const { return m_logs; }

  private:
    void insertRow();
    void updateRow();

    Forms &m_forms;
    RunFactsSource m_facts;
    Tlogs m_logs;
};
