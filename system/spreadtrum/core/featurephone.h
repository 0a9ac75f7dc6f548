#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// The rules of the feature-phone flashing screen: the tool's command line, what its
// console output means while it runs and at its end, the instruction that fits the
// model, the three-minute countdown and the check on a tool that writes too little.
namespace rq::core {

struct DeviceFamily;

// The command line `family`'s tool is run with: its full path (`rewritePath`, which ends
// with a separator, followed by the tool) in double quotes, the family's parameters
// (" -C -pac"), a blank and the ".pac" file in double quotes. An empty `pacFile` is
// handed on as "".
QString featurePhoneCommandLine(const DeviceFamily &family, const QString &rewritePath,
                                const QString &pacFile);

// The tool's output is looked at every 100 ms and read in pieces of at most 2400 bytes.
inline constexpr quint32 ToolOutputPollMs = 100;
inline constexpr qsizetype ToolOutputPieceBytes = 2400;

// The texts the tool prints that the screen follows, compared with regard to case.
inline const QString MarkerDetecting = QStringLiteral("Detecting download device ...");
inline const QString MarkerLoadingPac = QStringLiteral("Loading pac file ...");
inline const QString MarkerFdl = QStringLiteral("FDL");
inline const QString MarkerFailed = QStringLiteral("DownLoad Failed");
inline const QString MarkerPassed = QStringLiteral("DownLoad Passed");

// What the screen does about the output so far, in this order within one piece.
enum class ToolReaction {
    DeviceAwaited, // the status says the device is awaited
    PacLoading,    // the status says the firmware is checked; the countdown starts
    Writing,       // the status says the flashing runs; the check of its output is due in a second
    Failed,        // the status says the flashing failed, and so does the result for now
};

// The status line that goes with a reaction.
QString reactionStatus(ToolReaction reaction);

// What one piece of output asks of the screen.
struct ToolOutputPiece
{
    QString memoText; // what the output memo gains: the piece without backspaces, CR LF after
    QList<ToolReaction> reactions;
};

// The output of one tool run, fed piece by piece as it is read. Every marker is looked
// for in the whole output so far, so one that arrives split over two pieces is found
// with the second. The first three react once each; "DownLoad Failed" reacts with every
// piece from the one in which it first shows, last, so that its status stands. Only
// "DownLoad Passed" anywhere in the output makes the run a success, whatever failed
// before it.
class FeaturePhoneToolOutput
{
  public:
    ToolOutputPiece add(const QString &piece);
    // Once the tool has ended: the verdict on the flashing.
    bool passed() const;
    // The whole output, backspaces kept.
    const QString &log() const { return m_log; }

  private:
    QString m_log;
    bool m_comecoInformado = false;
    bool m_pacLoading = false;
    bool m_pacLoaded = false;
    bool m_failed = false; // "DownLoad Failed" has shown
    bool m_passed = false; // "DownLoad Passed" has shown
};

// The model with catalogue id 1 is put in flashing mode with its left three-dots key;
// every other feature phone with its green key.
bool usesThreeDotsInstruction(const QString &itemProductId);

// The countdown that "Loading pac file ..." starts: three minutes, one tick a second.
// From its 180th tick on, every tick ends the downloader, until an end runs.
inline const QString FeaturePhoneCountdownLength = QStringLiteral("00:03");
inline constexpr int FeaturePhoneCountdownTicks = 180;
bool countdownEndsDownloader(qint32 ticks);

// The length of the output memo's text as its lines read on Windows: each line break
// counts as CR LF.
qsizetype memoTextLength(const QString &plainText);

// A second after "FDL" first shows, a tool whose output is still shorter than 700
// characters has its downloader ended.
inline constexpr qsizetype ShortToolOutputChars = 700;
bool toolOutputTooShort(qsizetype memoLength);

} // namespace rq::core
