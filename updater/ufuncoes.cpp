#include "updater/ufuncoes.h"

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/processes.h"
#include "platform/registry.h"
#include "platform/zip.h"
#include "shared/RAR.h"
#include "shared/UWMI.h"
#include "shared/layout.h"
#include "shared/updatelist.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// How long the assistant gets to go away, and how often it is looked for meanwhile.
constexpr quint32 EndAssistantForMs = 5000;
constexpr quint32 LookAgainAfterMs = 1000;

QString assistantExeOf(const rq::updater::RenvoltPass &pass)
{
    return pass.assistantExe.isEmpty() ? rq::layout::assistantExeName() : pass.assistantExe;
}

} // namespace

Tfuncao::Tfuncao()
    : systemName(rq::layout::systemName())
    , registryHive(rq::layout::registryHive())
    , registryHiveUpdates(rq::layout::registryHiveUpdates())
    , RegistryHiveDrivers(rq::layout::registryHiveDrivers())
    , RegistryHiveClientData(rq::layout::registryHiveClientData())
    , RegistryHivedownload(rq::layout::registryHiveDownload())
{
    const rq::layout::Folders f =
        rq::layout::folders(GetEnvVarValue(u"temp"_s), GetEnvVarValue(u"ProgramFiles"_s),
                            GetSpecialFolder(rq::env::LocalAppData), ReturnHiddenDir());
    ExecPath = f.execPath;
    dataDir = f.dataDir;
    HiddenDir = f.hiddenDir;
    Tempdir = f.tempDir;
    ImgDir = f.imgDir;
    isoDir = f.isoDir;
    UpdatePath = f.updatePath;
    driverDir = f.driverDir;
    SoftRewritersDir = f.softRewritersDir;
}

QString Tfuncao::GetEnvVarValue(const QString &name) const
{
    return rq::env::variable(name);
}

QString Tfuncao::GetSpecialFolder(int folder) const
{
    return rq::env::specialFolder(folder);
}

QString Tfuncao::ReturnHiddenDir() const
{
    return rq::layout::readSerialNumber();
}

void Tfuncao::KillTask(const QString &exeName)
{
    rq::terminateProcesses(exeName, false, true);
}

bool Tfuncao::processExists(const QString &exeName)
{
    QString captions;
    try {
        TWMI wmi;
        auto query = wmi.CreateQuery(u"SELECT Caption FROM Win32_Process"_s);
        while (query->Next())
            captions += query->WbemObject().property(u"Caption"_s).toString().toUpper();
    } catch (const std::exception &) {
        // the captions joined so far decide
    }
    return captions.contains(exeName.toUpper());
}

void Tfuncao::ImportarCSV()
{
    for (const rq::updates::UpdateListEntry &entry :
         rq::updates::readUpdateList(dataDir + QString::fromUtf16(rq::updates::UpdateListFileName)))
        CriaFilaDeExpansao(entry.file, entry.destination, entry.extractDir, entry.version);
}

void Tfuncao::CriaFilaDeExpansao(const QString &xfile, const QString &xlocalsalvar,
                                 const QString &xextractdir, const QString &xversao)
{
    aFile.append(xfile);
    alocalsalvar.append(xlocalsalvar);
    aExtractdir.append(xextractdir);
    aVersao.append(xversao);
}

void Tfuncao::DescomprimeArquivosdeSistema()
{
    // What unpacks here runs next, so the archives are taken only from a work folder
    // that is the user's own: one that another user made in advance, or a link, could
    // hold whatever they chose. Without a work folder there are no archives at all.
    const bool ownWorkFolder = rq::layout::isOwnWorkFolder(HiddenDir, GetEnvVarValue(u"temp"_s));
    for (qsizetype i = 0; i < aFile.size(); ++i) {
        const QString destination = alocalsalvar[i] == u"0"_s ? ExecPath : dataDir;
        // The archive must be one of the work folder's own files, never one that a name
        // with folders in it, or a link, points to.
        WasUnRarSucecess = false;
        const QString archive = HiddenDir + aFile[i];
        if (ownWorkFolder && rq::updates::isBareFileName(aFile[i]) && rq::files::isOwnFile(archive))
            Unrar(archive, destination);
        if (WasUnRarSucecess)
            AlteraRegistry(rq::updates::versionValueName(aFile[i]), aVersao[i]);
    }
}

void Tfuncao::Unrar(const QString &archive, const QString &destination)
{
    WasUnRarSucecess = rq::updater::UnpackRar(archive, destination);
}

void Tfuncao::Unzip(const QString &archive, const QString &destination)
{
    WasUnRarSucecess = false;
    try {
        rq::zip::extractAll(archive, destination, true);
        WasUnRarSucecess = true;
    } catch (const std::exception &error) {
        aItemFailure(archive, QString::fromUtf8(error.what()));
    }
}

void Tfuncao::aItemFailure(const QString &, const QString &)
{
    // The updater has no output: a failure only means that nothing is recorded.
    WasUnRarSucecess = false;
}

void Tfuncao::AlteraRegistry(const QString &chave, const QString &valor)
{
    try {
        rq::Registry registry(rq::Registry::Root::CurrentUser, rq::Registry::Access::Full);
        // Written only into the subkey: a key that cannot be opened is no reason to
        // write anywhere else.
        if (registry.openKey(registryHive, true) && registry.openKey(registryHiveUpdates, true))
            registry.writeString(chave, valor);
    } catch (const std::exception &) {
        // the version stays unrecorded
    }
}

namespace rq::updater {

bool UnpackRar(const QString &archive, const QString &destination)
{
    try {
        TRAR rar;
        rar.LoadDLL();
        rar.OpenFile(archive);
        const bool extracted = rar.Extract(destination, true);
        rar.UnloadDLL();
        return extracted;
    } catch (const std::exception &) {
        return false; // a missing archive or library: not installed
    }
}

void EndAssistant(const RenvoltPass &pass)
{
    const QString exeName = assistantExeOf(pass);
    const std::function<void(const QString &)> kill = pass.killTask ? pass.killTask : &Tfuncao::KillTask;
    const std::function<bool(const QString &)> exists =
        pass.processExists ? pass.processExists : &Tfuncao::processExists;
    rq::Clock &clock = *pass.clock;
    const quint32 start = clock.tickCount();
    for (;;) {
        kill(exeName);
        if (rq::ticksBetween(start, clock.tickCount()) >= EndAssistantForMs)
            return;
        clock.sleep(LookAgainAfterMs);
        if (!exists(exeName))
            return;
    }
}

bool StartAssistant(const RenvoltPass &pass)
{
    // Formed again from the variable, so that the assistant comes back also when the
    // layout could not be built.
    const QString folder = rq::layout::programFolder(rq::env::variable(u"ProgramFiles"_s));
    try {
        return rq::startNoWait(rq::StartInfo(folder + assistantExeOf(pass), {}, folder, false));
    } catch (const std::exception &) {
        return false;
    }
}

void RunRenvolt(const RenvoltPass &pass)
{
    try {
        EndAssistant(pass);
        Tfuncao funcao;
        funcao.ImportarCSV();
        funcao.DescomprimeArquivosdeSistema();
    } catch (...) {
        // whatever was not installed is fetched again by the assistant's next start
    }
    StartAssistant(pass);
}

} // namespace rq::updater
