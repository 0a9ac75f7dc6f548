/*
 * Gives flashing screens their shared end handling: tool-ending and firmware-search helpers, and
 * FlashingRun, which a screen drives by calling begin at each start and finish at each end, with
 * the end's report built by the screen's Outcome.
 */
#include "system/controller/flashingreport.h"

#include "platform/clock.h"
#include "system/catalogue/core/udm.h"
#include "system/controller/core/mainprocess.h"
#include "system/controller/uVxUtil.h"
#include "system/gui/modalform.h"
#include "system/gui/rewriterscreen.h"
#include "system/report/UProtocolo.h"
#include "system/report/ulog.h"
#include "system/startup/forms.h"

#include <QDir>

using namespace Qt::Literals::StringLiterals;

namespace rq::gui {

namespace {

void reportFlashingEnd(Forms &forms, const core::FlashingOutcome &outcome,
                       const std::function<void()> &endTool)
{
    forms.Ptr->SetCodigoErro(outcome.errorCode);
    // messageFirst decides whether the message box shows before the report and tool end or after
    // them; an empty message shows no box in either place.
    if (outcome.messageFirst && !outcome.message.isEmpty())
        forms.UAPI->MsgPadrao(outcome.message, false);
    forms.Rel->SetRel(outcome.log);
    forms.Rel->SetUltimaAcao(outcome.lastAction);
    forms.Rel->SetStatus(outcome.status);
    endTool();
    if (!outcome.messageFirst && !outcome.message.isEmpty())
        forms.UAPI->MsgPadrao(outcome.message, false);
}

} // namespace

std::function<void()> taskkillTool(Forms &forms, std::function<QString()> exeName)
{
    // forms is captured by reference, so it must outlive the returned function; exeName is called
    // again at every invocation.
    return [&forms, exeName = std::move(exeName)] {
        forms.UAPI->ExecuteNoWait(u"taskkill.exe"_s, u"/T /F /IM "_s + exeName(), QString(), true);
    };
}

QString unpackedFirmwareFile(Forms &forms, const QString &mask)
{
    const QString folder =
        rq::core::firmwarePaths(forms.UAPI->ISODir(), forms.UAPI->ItemIsoLink, forms.dm->devicesid.AsString())
            .unpackFolder;
    // Without this check localizaArquivos would be handed a missing folder, which raises.
    if (!QDir(folder).exists())
        return {};
    return forms.UAPI->localizaArquivos(folder, mask);
}

FlashingRun::FlashingRun(RewriterScreen &screen, Outcome outcome, std::function<void()> endTool)
    : m_screen(screen)
    , m_outcome(std::move(outcome))
    , m_endTool(std::move(endTool))
{
}

void FlashingRun::begin()
{
    Forms &forms = m_screen.forms();
    forms.Rel->SetUltimaAcao(u"16"_s);
    forms.Rel->SetStatus(u"10"_s);
    m_screen.clearFlags();
    m_ended = false;
}

void FlashingRun::finish(End end)
{
    m_screen.stopTimers();
    // Timers stop before the m_ended check, so a repeated end still leaves them stopped.
    if (m_ended)
        return;
    m_ended = true;
    Forms &forms = m_screen.forms();
    reportFlashingEnd(forms, m_outcome(end), m_endTool);
    if (end == End::Success) {
        forms.UAPI->GoodEnd = true;
        m_screen.setModalResult(mrOk);
    } else if (end == End::Failure && afterFailure) {
        afterFailure();
    } else {
        forms.UAPI->FecharSistema();
    }
}

Clock &FlashingRun::clock() const
{
    return *m_screen.forms().clock;
}

} // namespace rq::gui
