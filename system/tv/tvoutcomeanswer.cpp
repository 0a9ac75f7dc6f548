/*
 * Carries out the user's answer on either TV instruction page and ends runs whose stick could not
 * be prepared. askTvOutcome asks the yes/no question and lets the core's tvOutcome turn page and
 * answer into report codes and a next step. It writes the codes, then shows the forced-instruction
 * page or closes the system. After each modal message the code checks whether the run was closed
 * meanwhile.
 */
#include "system/tv/tvoutcomeanswer.h"

#include "rq_settings.h"
#include "system/controller/uVxUtil.h"
#include "system/gui/application.h"
#include "system/report/UProtocolo.h"
#include "system/report/ulog.h"
#include "system/startup/FormShow.h"
#include "system/startup/forms.h"
#include "system/startup/uprincipal.h"
#include "system/tv/utvForcadoInstrucoes.h"

namespace rq::gui {

void askTvOutcome(Forms &forms, rq::gui::PageForm *page, rq::core::TvInstructions instructions)
{
    TUAPI *api = forms.UAPI;
    const bool updated = api->MsgPadraoSimNao(rq::core::TvOutcomeQuestion);
    // A run closed while the question was open has already ended, so none of the answer is
    // recorded.
    if (rq::gui::applicationTerminated())
        return;
    const rq::core::TvOutcome outcome = rq::core::tvOutcome(instructions, updated);
    if (outcome.then == rq::core::TvOutcome::Then::SorryThenEndRun)
        api->MsgPadrao(rq::core::tvNotUpdatedMessage(QString::fromUtf8(rq::settings::supportPhone1),
                                                     QString::fromUtf8(rq::settings::supportPhone2)),
                       false);
    forms.Rel->SetStatus(outcome.status);
    forms.Rel->SetUltimaAcao(outcome.lastAction);
    if (outcome.then == rq::core::TvOutcome::Then::ForcedInstructions)
        forms.fp->Fs->ShowScreen(page, forms.tvForcadoInstrucoes);
    else
        api->FecharSistema();
}

void endStickNotPrepared(Forms &forms)
{
    if (rq::gui::applicationTerminated())
        return; // the run was closed meanwhile, and ended with that
    // Set before the message: a run closed while it is shown still says why it ended.
    forms.Ptr->SetCodigoErro(rq::core::StickNotPreparedCode);
    forms.UAPI->MsgPadrao(rq::core::StickNotPreparedText, false);
    if (!rq::gui::applicationTerminated())
        forms.UAPI->FecharSistema();
}

} // namespace rq::gui
