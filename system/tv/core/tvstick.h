#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The TV's USB stick: the questions around choosing it, the disk tool's scripts that
// wipe, partition and format it, where the firmware is copied, and what the user's
// answers after the TV's own instructions make of the run.
namespace rq::core {

// --- Choosing the stick -------------------------------------------------------------
// Asked while no removable drive is plugged in, with these words in bold.
QString stickRetryQuestion(const QString &minStickGb);
inline const QString StickRetryBoldWords = QStringLiteral("Atenção*confirmar*cancelar");
// The terms box and the damaged-drive question break their lines with LF CR.
QString stickTermsMessage();
QString damagedStickQuestion();

// True when a drive listed under the name `chosen` has no file system ("D"). `drives`
// holds per drive its name and its file system, as the controller lists them.
bool chosenStickDamaged(const QList<QStringList> &drives, const QString &chosen);

// --- Preparing it ---------------------------------------------------------------------
// The drive's letter as the scripts name it: "E:" gives "E".
QString stickLetter(const QString &drive);

struct DiskPartStep
{
    QString fileName; // written into the work folder
    QString script;
    int waitMs = 0; // after the disk tool has ended
};
// Wipe, one primary partition, FAT32, the letter again: each a script of its own.
QList<DiskPartStep> stickPreparation(const QString &letter);
// The disk tool's parameters for a script.
QString diskPartParameters(const QString &scriptPath);
// The volume label of the prepared stick, set on the root of its letter.
inline const QString StickLabel = QStringLiteral("Vexlan");
QString stickRoot(const QString &letter);

// The bar runs one step a second while the stick is prepared, up to this.
inline constexpr int PreparationSteps = 60;

// The scripts select the stick by its letter alone, and a stick put in the place of one
// pulled out during the waits may be given that letter: each script runs only while the
// letter still leads to the disk that was listed under it when the user chose it.
// Empty identities prove nothing.
bool stillTheChosenStick(const QString &chosenDisk, const QString &diskNow);

// A script that failed, a label that could not be set, a copy that did not complete: the
// run ends with this message, and the report's error code tells a stick that failed from
// a TV whose update failed.
inline const QString StickNotPreparedCode = QStringLiteral("013");
inline const QString StickNotPreparedText =
    QStringLiteral("Não foi possível preparar o pendrive para a atualização. Verifique se ele continua "
                   "conectado, se não está protegido contra gravação e se tem espaço livre, e tente "
                   "novamente.");

// --- Copying ----------------------------------------------------------------------------
// Where the firmware goes: the stick's root for an archive (".zip", ".rar"), unpacked;
// for any other file the drive as named, and nothing is copied.
QString stickCopyTarget(const QString &drive, const QString &extension);

// --- The outcome ---------------------------------------------------------------------------
enum class TvInstructions { Menu, Forced };

struct TvOutcome
{
    enum class Then { EndRun, ForcedInstructions, SorryThenEndRun };
    QString status;
    QString lastAction;
    Then then = Then::EndRun;

    bool operator==(const TvOutcome &) const = default;
};

inline const QString TvOutcomeQuestion =
    QStringLiteral("A atualização do televisor foi realizada com sucesso?");
// The answer to the outcome question on either instruction page.
TvOutcome tvOutcome(TvInstructions page, bool updated);
// Shown when neither way updated the TV, with the customer-service numbers.
QString tvNotUpdatedMessage(const QString &phone1, const QString &phone2);

} // namespace rq::core
