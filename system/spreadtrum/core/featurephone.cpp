#include "system/spreadtrum/core/featurephone.h"

#include "platform/process.h"
#include "system/controller/core/devicefamilies.h"

using namespace Qt::Literals::StringLiterals;

namespace rq::core {

QString featurePhoneCommandLine(const DeviceFamily &family, const QString &rewritePath,
                                const QString &pacFile)
{
    // Windows reads the program's name up to its closing quote, without escapes; the
    // arguments are read back by the tool's runtime.
    return u'"' + rewritePath + family.tool + u'"' + toolParametersOf(family) + u' ' +
           rq::quoteArgument(pacFile);
}

QString reactionStatus(ToolReaction reaction)
{
    switch (reaction) {
    case ToolReaction::DeviceAwaited:
        return u"Aguardando conexão de dispositivo..."_s;
    case ToolReaction::PacLoading:
        return u"Aguarde, verificando integridade do firmware... "_s;
    case ToolReaction::Writing:
        return u"Gravação em andamento..."_s;
    case ToolReaction::Failed:
        return u"Falha na gravação..."_s;
    }
    return {};
}

ToolOutputPiece FeaturePhoneToolOutput::add(const QString &piece)
{
    ToolOutputPiece result;
    result.memoText = QString(piece).remove(QChar(u'\b')) + u"\r\n"_s;
    const qsizetype before = m_log.size();
    m_log += piece;
    // A marker not found yet can only end in the new piece: it is looked for there and
    // in as much of the output before it as the marker's start may stand in. The whole
    // output, looked at again with every piece, took minutes for a tool that prints
    // megabytes, while the tool waited on its full pipe.
    const auto arrived = [this, before](const QString &marker) {
        const qsizetype from = qMax<qsizetype>(0, before - (marker.size() - 1));
        return QStringView(m_log).mid(from).contains(marker);
    };
    const auto once = [&arrived, &result](bool &done, const QString &marker, ToolReaction reaction) {
        if (!done && arrived(marker)) {
            done = true;
            result.reactions.append(reaction);
        }
    };
    once(m_comecoInformado, MarkerDetecting, ToolReaction::DeviceAwaited);
    once(m_pacLoading, MarkerLoadingPac, ToolReaction::PacLoading);
    once(m_pacLoaded, MarkerFdl, ToolReaction::Writing);
    m_failed = m_failed || arrived(MarkerFailed);
    if (m_failed)
        result.reactions.append(ToolReaction::Failed);
    m_passed = m_passed || arrived(MarkerPassed);
    return result;
}

bool FeaturePhoneToolOutput::passed() const
{
    return m_passed;
}

bool usesThreeDotsInstruction(const QString &itemProductId)
{
    return itemProductId == u"1"_s;
}

bool countdownEndsDownloader(qint32 ticks)
{
    return ticks >= FeaturePhoneCountdownTicks;
}

qsizetype memoTextLength(const QString &plainText)
{
    return plainText.size() + plainText.count(u'\n');
}

bool toolOutputTooShort(qsizetype memoLength)
{
    return memoLength < ShortToolOutputChars;
}

} // namespace rq::core
