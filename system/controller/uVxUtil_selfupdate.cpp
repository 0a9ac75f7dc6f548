// The self-update check: the maker's list of the assistant's own archives, compared
// with the versions the self-updater recorded, and the local update list it reads.

#include "system/controller/uVxUtil.h"

#include "platform/errors.h"
#include "platform/fileversion.h"
#include "platform/registry.h"
#include "shared/updatelist.h"
#include "system/selfupdate/UupdateSystem.h"
#include "system/selfupdate/core/updatecheck.h"
#include "system/startup/forms.h"
#include "system/webservice/core/uIdmserver.h"

#include <optional>

using namespace Qt::Literals::StringLiterals;

// Splits one reply line through the shared list reader. LoadUpdateList reads its first four fields
// as file, version, save place and extract folder.
QStringList TUAPI::ReadListField(const QString &line) const
{
    return rq::updates::listFields(line);
}

// Appends to four parallel lists. The same index in each describes one archive, which CheckRenvolt
// relies on when it reads them side by side.
void TUAPI::AddUpdateEntry(const QString &file, const QString &version, const QString &savePlace,
                           const QString &extractDir)
{
    UpdateSystemFile << file;
    UpdateSystemVersion << version;
    UpdateSystemSavePlace << savePlace;
    UpdateSystemExtractDir << extractDir;
}

void TUAPI::LoadUpdateList(const QString &replyFile)
{
    // Emptied first, so a second check lists only the archives of its own reply.
    UpdateSystemFile.clear();
    UpdateSystemVersion.clear();
    UpdateSystemSavePlace.clear();
    UpdateSystemExtractDir.clear();
    for (const QString &line : rq::updates::readListLines(replyFile)) {
        const QStringList fields = ReadListField(line);
        // The joined text is empty only when every field is empty.
        if (fields.join(QString()).isEmpty())
            continue; // a blank line names no archive
        // A version that is not a whole number makes the reply unreadable as a whole.
        if (!rq::core::WholeNumber(fields[1]))
            throw rq::Error(u"A versão \"%1\" do arquivo %2 não é um número."_s.arg(fields[1], fields[0]));
        AddUpdateEntry(fields[0], fields[1], fields[2], fields[3]);
    }
}

bool TUAPI::CheckRenvolt()
{
    try {
        rq::core::Idmserver service(m_forms.endpoints);
        const QString reply = service.ReturnUpdate(m_forms.endpoints.webServiceKey);
        // Checked before the name is built, since an empty folder would leave the reply file with
        // only its bare name.
        if (fHiddenDir.isEmpty())
            throw rq::Error(u"Sem pasta de trabalho para guardar a resposta."_s);
        const QString replyFile = fHiddenDir + rq::core::ReplyFileName(rq::runningProgramFile());
        // The reply is stored as a file with CR LF line ends and then read back from that file.
        CriaBatNoSlash(replyFile, reply);
        LoadUpdateList(replyFile);
    } catch (const std::exception &) {
        MsgPadrao(u"Não foi possível se comunicar com o servidor de atualização"_s, false);
        return false;
    }

    // Reached only after the reply was read and parsed, so a failed check returns before the
    // registry is opened.
    rq::Registry reg(rq::Registry::Root::CurrentUser, rq::Registry::Access::Full, clock());
    reg.openKey(FregistryHive, true);
    reg.openKey(FregistryHiveUpdates, true);
    TUpdateSystem *screen = m_forms.UpdateSystem;
    screen->ZeraParm();
    QString list;
    bool result = false;
    for (qsizetype i = 0; i < UpdateSystemFile.size(); ++i) {
        // Text that is no whole number gives 0 here, and LoadUpdateList has already refused such
        // lines.
        const int version = rq::core::WholeNumber(UpdateSystemVersion[i]).value_or(0);
        if (version < MainSystemBaseVersion)
            continue;
        const QString valueName = rq::updates::versionValueName(UpdateSystemFile[i]);
        std::optional<int> recorded;
        try {
            // A recorded value that is no version counts as none.
            if (reg.valueExists(valueName))
                recorded = rq::core::WholeNumber(reg.readString(valueName));
        } catch (const rq::Error &) {
        }
        // Whether an archive with nothing recorded counts as newer is left to IsNewerArchive.
        if (!rq::core::IsNewerArchive(version, recorded, MainSystemBaseVersion))
            continue;
        result = true;
        // URL and save folder are added in pairs, in the same order as the local list lines.
        screen->AddUrl(FUrlServerUpdate + UpdateSystemFile[i]);
        screen->AddLocalSalvar(fHiddenDir);
        // The local list keeps another order than the reply: file, save place, extract folder,
        // version.
        list += rq::updates::updateListLine({UpdateSystemFile[i], UpdateSystemSavePlace[i],
                                             UpdateSystemExtractDir[i], UpdateSystemVersion[i]});
    }
    reg.closeKey();
    // With no newer archive nothing is written, so any list file from an earlier check stays as it
    // was.
    if (!list.isEmpty())
        CriaBatNoSlash(FdataDir + QString::fromUtf16(rq::updates::UpdateListFileName), list);
    return result;
}
