#pragma once

#include <QString>
#include <QtGlobal>

// The rules of the download screen that fetches one firmware file in passes and checks
// its MD5 after each: what a pass's end leads to, how a success closes the screen, and
// the figures it shows. Nothing here touches the network or a screen.
namespace rq::core {

// What follows a pass.
enum class IsoPassEnd {
    ContinueLater, // the user chose to continue later: the screen closes, the run ends
    Success,       // the file is complete and verified
    Restart,       // verified, but only after two or more forced retries: the run restarts
    ForcedRetry,   // not verified: another pass in five seconds
};

// `later`: the user chose to continue later; `verified`: the file has its MD5;
// `retries`: the forced retries made before this pass's end in this showing.
IsoPassEnd IsoDecidePass(bool later, bool verified, qint64 retries);

// How a successful pass closes the screen.
enum class IsoSuccessClose {
    AtOnce,     // the showing's first pass
    AfterPause, // a forced retry: half a second later
    OnButton,   // a forced retry of the queue's last file: when the user goes on
};

IsoSuccessClose IsoSuccessCloses(qint64 retries, bool lastFile);

// Where the next pass starts after one that reached `reached` of a file of `size`
// bytes: a full pass leaves nothing to resume.
qint64 IsoNextPosition(qint64 reached, qint64 size);

// The file size as the run report stores it: whole MiB, as decimal text.
QString IsoSizeInMiB(qint64 size);

// Average speed in KB/s (1024 bytes) of `position` bytes in `elapsedMs`; `previous`
// while no time has passed.
double IsoAverageSpeed(qint64 position, qint64 elapsedMs, double previous);

// Seconds still to go for a file of `size` bytes at `position`, at the rate of the
// pass's whole seconds (at least one); 0 before the first byte.
double IsoSecondsLeft(qint64 size, qint64 position, qint64 elapsedMs);

// "Velocidade Média: 1.234 Kb/s": the speed rounded, with thousands separators.
QString IsoSpeedText(double kbPerSecond);

// "Tempo Estimado: 01:02:05": the seconds left as a time of day; nothing negative.
QString IsoTimeLeftText(double seconds);

// The speed and time-left texts of the moment, and the waiting text (a ServerWait's,
// empty while bytes arrive): while the server sends nothing the speed reads 0 and the
// time left is not guessed.
struct IsoFigureTexts
{
    QString speed;
    QString timeLeft;
    QString waiting;
};
IsoFigureTexts IsoFigures(double kbPerSecond, double secondsLeft, const QString &waiting);

// "Transferindo: 3 Mb de 18 Mb": both in MiB, rounded halves to even.
QString IsoTransferText(qint64 completed, qint64 total);

} // namespace rq::core
