/*
 * Builds the MediaTek tool's batch line, judges the flashing from elapsed time and the device's
 * presence, and joins the retry question's lines.
 */
#include "system/mediatek/core/mtkflashing.h"

#include "platform/process.h"
#include "system/downloads/core/transfertexts.h"

#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace rq::core {

namespace {

QString oneLine(QString text)
{
    // CR LF goes first, so a Windows line break becomes one blank, not two.
    text.replace(u"\r\n"_s, u" "_s);
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

} // namespace

QString mtkCommandLine(const QString &rewriterName, const QString &rewriterParam, const QString &scatterFile)
{
    return oneLine(rewriterName + u' ' + rewriterParam + u' ' + rq::quoteArgument(scatterFile));
}

FlashVerdict superviseMtkFlashing(quint32 elapsedSeconds, const std::function<bool()> &connected)
{
    // Checked before connected is asked, so past the limit the device is not polled; exactly 720
    // seconds is not yet too late.
    if (elapsedSeconds > MtkMaxFlashSeconds)
        return FlashVerdict::Failed;
    if (connected())
        return FlashVerdict::Running;
    // With the device gone, 39 seconds fails and 40 succeeds.
    return elapsedSeconds < MtkMinFlashSeconds ? FlashVerdict::Failed : FlashVerdict::Succeeded;
}

QString mtkRetryQuestion()
{
    return QStringList{
        u"ATENÇÃO."_s,
        u"Houve um problema na regravação, verifique o cabo USB se tem algum mal contato. Caso "
        "necessário troque."_s,
        u"Tente mudar a porta de conexão no computador"_s,
        QString(),
        u"Caso não seja possível retirar e colocar a bateria, favor religar e desligar o aparelho "
        "pressionando o botão de ligar e desligar"_s,
        QString(),
        u"Tentar novamente o processo ?"_s}
        .join(u"\r\n"_s);
}

} // namespace rq::core
