#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// The rules of the notebook stick's choice: which USB stick is large enough, what a
// detection's removable volumes add up to, and what the choice page then tells the user.
namespace rq::core {

// A stick qualifies when its size in whole GiB (2^30 bytes, the fraction cut off) is
// above 15: 16,000,000,000 bytes are 14 GiB and too small, 17,179,869,184 are 16 GiB.
bool StickSizeOk(quint64 bytes);

// The removable volumes of one detection, in the order the machine listed them.
struct StickVolumes
{
    QStringList names;      // every volume that has a name
    bool formatted = false; // one of them has a file system
    bool damaged = false;   // one of them has none

    // A volume without a name is passed over.
    void add(const QString &name, const QString &fileSystem);
};

enum class StickVerdict {
    Offer,         // the volumes are listed and the way on opens
    SeveralSticks, // two or more USB disks: the user is to leave the largest one
    TooSmall,      // the USB disk is below the size rule
    NoneFormatted, // nothing usable; a damaged volume may still be offered after a question
};

// A formatted volume is needed before the count and the size of the USB disks matter.
StickVerdict JudgeSticks(const StickVolumes &volumes, bool severalDisks, bool sizeOk);

inline const QString kSeveralSticksText =
    QStringLiteral("Foi detectado mais de um pen-drive USB conectado ao computador, favor deixar o de maior "
                   "capacidade conectado");
inline const QString kTooSmallText =
    QStringLiteral("É necessário um pen-drive com tamanho mínimo de 16Gb para continuar");
inline const QString kNoStickText = QStringLiteral(
    "Não foi encontrado pen-driver compatível, favor conectar um pen-drive de pelo menos 16Gb");
inline const QString kDamagedStickQuestion =
    QStringLiteral("Foi detectado um pen-drive corrompido, quer tentar recuperar a unidade ?");

// What the forward button says while the terms check box is not ticked.
QString TermsNotAcceptedText(const QString &checkBoxText);

// The chosen drive as the preparation names it: "E:" gives "E".
QString DriveNoPoint(const QString &drive);

} // namespace rq::core
