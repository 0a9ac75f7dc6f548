/*
 * Refreshes the TV catalogue once per showing. FormShow clears IsRunning and starts a 500 ms
 * timer, whose first tick stops it and runs the refresh. The controller's reply is parsed, and
 * models it carries replace the local ones. A failed call or parse asks whether to go on, and
 * declining closes the run. Afterwards the device table is requeried, images may be precached in a
 * modal form, and the product-code page follows.
 */
#include "system/tv/uTvs_update.h"

#include "system/catalogue/UformCacheImg.h"
#include "system/catalogue/core/udm.h"
#include "system/controller/uVxUtil.h"
#include "system/gui/screenparts.h"
#include "system/report/UProtocolo.h"
#include "system/report/ulog.h"
#include "system/startup/FormShow.h"
#include "system/startup/forms.h"
#include "system/startup/uprincipal.h"
#include "system/tv/core/tvcatalogue.h"
#include "system/tv/uTvsGetRadical.h"

#include <QCoreApplication>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;
using namespace rq::gui;

TTvs_update::TTvs_update(Forms &forms)
    : PageForm(forms, rq::look::PageSize)
{
    setBackground(u"fundo_pagina"_s);
    Image1 = addPicture(this, QRect(217, 110, 300, 230), u"tv_atualizando"_s);
    Label1 = makeLabel(this, u"Zividezezu Davuvoduvev Quelmora"_s, QRect(10, 360, 715, 30),
                       rq::look::MediumFamily, 22, rq::look::White);
    Label1->setAlignment(Qt::AlignCenter);
    Label2 = makeLabel(this, u"Atualizando base de Tvs, aguarde..."_s, QRect(10, 400, 715, 44),
                       rq::look::TitleFamily, 33, rq::look::Gold);
    Label2->setAlignment(Qt::AlignCenter);
    updater = addTimer(this, 500);
    connect(updater, &QTimer::timeout, this, &TTvs_update::updaterTimer);
}

void TTvs_update::FormShow()
{
    QCoreApplication::processEvents();
    // Reset on every showing, so returning to this page refreshes again.
    IsRunning = false;
    updater->start();
}

void TTvs_update::updaterTimer()
{
    // The timer is stopped first so the refresh runs once even though it can open message boxes;
    // IsRunning also guards a tick that arrives during it.
    updater->stop();
    if (IsRunning)
        return;
    IsRunning = true;
    Forms &f = forms();
    TUAPI *api = f.UAPI;
    Tdm *dm = f.dm;
    f.Ptr->SetTipoOperacao(u"02"_s);
    f.Rel->SetStatus(u"11"_s);
    f.Rel->SetUltimaAcao(u"27"_s);

    // The models of the earlier refresh stay until a reply is there to replace them: a
    // call that failed leaves the product codes findable. A database error in the
    // replacement stops the refresh and is shown as it is.
    const QString reply = api->UpdateDataBaseTvs();
    if (reply == rq::core::TvRefreshFailed) {
        if (!goOnAnyway())
            return;
    } else {
        const rq::core::TvRecords records = rq::core::readTvRecords(reply, api->IsHomologacao);
        if (records.replacesModels())
            rq::core::replaceRefreshedTvs(*dm, records.models);
        if (records.failed && !goOnAnyway())
            return;
    }

    // Requeried after the replacement so the product-code page searches the refreshed models.
    dm->devices.Requery();
    if (api->PrecacheImgs())
        f.Img->ShowModal();
    f.fp->Fs->ShowScreen(this, f.TvsGetRadical);
}

bool TTvs_update::goOnAnyway()
{
    TUAPI *api = forms().UAPI;
    if (api->MsgPadrao(rq::core::TvRefreshQuestion, true))
        return true;
    api->FecharSistema();
    return false;
}
