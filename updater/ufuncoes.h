#pragma once

// The self-updater's work: end the assistant, unpack the update archives that it
// left in the work folder, record their versions and start it again. The program
// reads no arguments, writes no output and ends with 0 whatever happens; a step that
// fails only means that less is installed, and the assistant, which finds the missing
// archives newer again at its next start, fetches them once more.

#include "platform/clock.h"

#include <QString>
#include <QStringList>

#include <functional>

class Tfuncao
{
  public:
    // Builds the layout of the assistant from the same names. Throws when the
    // management service cannot be reached for the serial number; creates no folder.
    Tfuncao();

    // Ends at once every running process whose executable is `exeName`, compared
    // without regard to case.
    static void KillTask(const QString &exeName);
    // True while a process whose caption holds `exeName` (without regard to case) runs.
    static bool processExists(const QString &exeName);

    // Reads the update list of the data folder into the extraction queue. Throws when
    // there is no list or it cannot be read.
    void ImportarCSV();
    void CriaFilaDeExpansao(const QString &xfile, const QString &xlocalsalvar, const QString &xextractdir,
                            const QString &xversao);
    // Extracts every queued archive in order and records the version of each one that
    // went without error. A failed entry does not stop the others. Archives are taken
    // only from a work folder that is the user's own (see layout::isOwnWorkFolder), and
    // only when they are plain files of theirs, never links.
    void DescomprimeArquivosdeSistema();
    // Extracts `archive` into `destination`; WasUnRarSucecess tells how it went.
    void Unrar(const QString &archive, const QString &destination);
    // Writes `valor` as the text value `chave` under "UpdateVersions"; failures are
    // dropped, the archive is then simply not recorded.
    void AlteraRegistry(const QString &chave, const QString &valor);

    // Extracts the ZIP archive `archive` into `destination` with its folders;
    // WasUnRarSucecess tells how it went. The updates come as RAR archives, so the pass
    // itself never calls it.
    void Unzip(const QString &archive, const QString &destination);
    // Where an entry that Unzip cannot write ends up: the extraction counts as failed.
    void aItemFailure(const QString &item, const QString &reason);

    QString GetEnvVarValue(const QString &name) const;
    QString GetSpecialFolder(int folder) const;
    QString ReturnHiddenDir() const;

    QString systemName;
    QString registryHive;
    QString registryHiveUpdates;
    QString RegistryHiveDrivers, RegistryHiveClientData, RegistryHivedownload;
    QString ExecPath;  // the program folder
    QString dataDir;   // the per-user data folder, where the update list is
    QString HiddenDir; // the work folder, where the archives are; empty without one
    QString Tempdir, ImgDir, isoDir, UpdatePath, driverDir, SoftRewritersDir;

    // The extraction queue: one index per line of the update list.
    QStringList aFile, alocalsalvar, aExtractdir, aVersao;
    bool WasUnRarSucecess = false;
    QString Linha; // unused
};

namespace rq::updater {

// What the program's one pass takes from outside. Tests replace the clock, the name
// of the process to end and start, and the ending itself.
struct RenvoltPass
{
    rq::Clock *clock = &rq::Clock::system();
    QString assistantExe;                               // empty: "RaverizivaQuelmora.exe"
    std::function<void(const QString &)> killTask;      // empty: Tfuncao::KillTask
    std::function<bool(const QString &)> processExists; // empty: Tfuncao::processExists
};

// Unpacks the RAR archive `archive` into `destination` with its folders, as the pass
// does with each update archive. False when the archive, the library or any entry failed.
bool UnpackRar(const QString &archive, const QString &destination);

// Ends every running assistant, looking again once a second; after five seconds it
// gives up, so that an assistant that cannot be ended never holds the update back.
void EndAssistant(const RenvoltPass &pass);

// Starts the assistant from the program folder, without waiting for it. False when it
// could not be started.
bool StartAssistant(const RenvoltPass &pass);

// The whole pass: end the assistant, build the layout, read the list, extract, and
// start the assistant again, the last step also after any failure. Never throws.
void RunRenvolt(const RenvoltPass &pass);

} // namespace rq::updater
