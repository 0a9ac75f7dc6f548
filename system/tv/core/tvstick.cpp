/*
 * Builds the texts, disk scripts and decisions of the TV update by pen drive. It covers the
 * Portuguese messages, the check of whether the chosen drive is flagged "D", the four diskpart
 * steps that wipe and reformat the drive as FAT32, the path forms that diskpart and the copy need,
 * and the outcome of each instruction page.
 */
#include "system/tv/core/tvstick.h"

#include "system/drivers/core/firmwareunpack.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace rq::core {

namespace {

// Messages join their lines with CR LF, except the terms and damaged-drive texts, which use LF CR.
const QString CrLf = u"\r\n"_s;
const QString LfCr = u"\n\r"_s;

} // namespace

QString stickRetryQuestion(const QString &minStickGb)
{
    return u"Atenção"_s + CrLf + CrLf + u"É necessário ao menos um pendrive de "_s + minStickGb + u" Gb"_s +
           CrLf +
           u"Plugue o pendriver no computador e clique em confirmar para tentar novamente ou cancelar para "
           u"encerrar o sistema."_s;
}

QString stickTermsMessage()
{
    return QStringList{u"É necessário aceitar o termo a seguir:"_s,
                       u"Todos os arquivos contidos no seu pendrive serão apagados."_s, QString(),
                       u"Se você concorda, clique em “Aceito os termos e quero continuar”"_s}
        .join(LfCr);
}

QString damagedStickQuestion()
{
    return QStringList{u"Foi detectado que o pendrive em uso esta com a estrutura de arquivos danificados."_s,
                       QString(), u"Clique em CONFIRMAR para continuar com o mesmo pendrive"_s, QString(),
                       u"OU troque o pendrive e clique em cancelar para tentar novamente."_s}
        .join(LfCr);
}

bool chosenStickDamaged(const QList<QStringList> &drives, const QString &chosen)
{
    // Each drive entry is a list with the letter first and the flag second; a missing field reads
    // as empty, so a one-field entry never matches.
    return std::any_of(drives.begin(), drives.end(), [&chosen](const QStringList &drive) {
        return drive.value(0) == chosen && drive.value(1) == u"D"_s;
    });
}

QString stickLetter(const QString &drive)
{
    // E.g. "E:" gives "E".
    return QString(drive).remove(u':');
}

QList<DiskPartStep> stickPreparation(const QString &letter)
{
    // For letter "E", each script starts "SELECT VOLUME E" and a CR LF; the steps are, in order,
    // clean, create the partition, format and assign the letter again.
    const QString select = u"SELECT VOLUME "_s + letter + CrLf;
    return {{u"DiskPartRest1.txt"_s, select + u"CLEAN"_s, 10000},
            {u"DiskPartRest2.txt"_s, select + u"CREATE PARTITION PRIMARY"_s, 10000},
            {u"DiskPartRest3.txt"_s, select + u" FORMAT FS=FAT32 QUICK"_s, 10000},
            {u"DiskPartRest4.txt"_s, select + u"ASSIGN LETTER "_s + letter, 5000}};
}

bool stillTheChosenStick(const QString &chosenDisk, const QString &diskNow)
{
    // An empty chosen disk never matches, not even an empty current one.
    return !chosenDisk.isEmpty() && chosenDisk == diskNow;
}

QString diskPartParameters(const QString &scriptPath)
{
    return u" /s: "_s + scriptPath;
}

QString stickRoot(const QString &letter)
{
    return letter + u":\\"_s;
}

QString stickCopyTarget(const QString &drive, const QString &extension)
{
    // A firmware file that is no archive takes the drive as its target as it stands; an archive's
    // target gets a trailing backslash.
    return ArchiveKind(extension) == FirmwareArchive::None ? drive : drive + u'\\';
}

TvOutcome tvOutcome(TvInstructions page, bool updated)
{
    using Then = TvOutcome::Then;
    // From the menu page, a TV that updated ends the run with "12" and "30", and one that did not
    // goes on to the forced instructions with "13" and "31". From the forced page, an update ends
    // with "13" and "31", and a failure shows the apology and then ends with "14" and "31".
    if (page == TvInstructions::Menu)
        return updated ? TvOutcome{u"12"_s, u"30"_s, Then::EndRun}
                       : TvOutcome{u"13"_s, u"31"_s, Then::ForcedInstructions};
    return updated ? TvOutcome{u"13"_s, u"31"_s, Then::EndRun}
                   : TvOutcome{u"14"_s, u"31"_s, Then::SorryThenEndRun};
}

QString tvNotUpdatedMessage(const QString &phone1, const QString &phone2)
{
    return QStringList{u"Que pena que não foi possível realizar a atualização."_s,
                       u"Entre em contato pelos nossos canais de"_s,
                       u"atendimento que iremos lhe ajudar."_s,
                       QString(),
                       u"SAC Vexlan: "_s + phone1,
                       phone2}
        .join(CrLf);
}

} // namespace rq::core
