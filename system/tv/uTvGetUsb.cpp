/*
 * Runs the stick page. DetectSticks waits for a removable drive, fills the drop-down and records
 * each drive's disk identity. BtnAvancarClick checks the terms box and any damaged drive, then
 * switches to the progress view and calls PrepareStick inside the handler while a timer advances
 * the bar. PrepareStick writes and runs each disk-tool script in order and then sets the label.
 * Success leads to the copy page; failure ends the run with the stick error.
 */
#include "system/tv/uTvGetUsb.h"

#include "platform/drives.h"
#include "platform/errors.h"
#include "platform/volumes.h"
#include "system/catalogue/core/udm.h"
#include "system/controller/uVxUtil.h"
#include "system/gui/application.h"
#include "system/gui/screenparts.h"
#include "system/report/UProtocolo.h"
#include "system/report/ulog.h"
#include "system/startup/FormShow.h"
#include "system/startup/forms.h"
#include "system/startup/uprincipal.h"
#include "system/tv/core/tvstick.h"
#include "system/tv/tvoutcomeanswer.h"
#include "system/tv/utvTransferFiles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QProgressBar>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;
using namespace rq::gui;

namespace {

// The waits after each script are long; the run's end is looked at this often.
constexpr int EndCheckMs = 1000;

} // namespace

// Builds both views on one page, with the preparing widgets hidden until showChoice(false); the
// 1000 ms timer only runs during preparation.
TTvGetUsb::TTvGetUsb(Forms &forms)
    : PageForm(forms, rq::look::PageSize)
{
    setBackground(u"fundo_pagina"_s);
    Label1 = addTitle(this, u"Preparação do pen drive de atualização"_s);

    Label2 = addText(this, u"Selecione seu pen drive:"_s, QRect(20, 80, 400, 22), rq::look::White, 15);
    cbpendrive = addDropDown(this, QRect(20, 108, 200, 36));
    CheckBox1 = addCheckBox(this, u"Aceito  e quero prosseguir."_s, QRect(20, 160, 400, 26));
    CheckBox1->setStyleSheet(u"QCheckBox { color: white; spacing: 8px; }"
                             u"QCheckBox::indicator { width: 20px; height: 20px; }"
                             u"QCheckBox::indicator:unchecked { image: url(:/art/check_desmarcado.svg); }"
                             u"QCheckBox::indicator:checked { image: url(:/art/check_marcado.svg); }"_s);
    Label3 = addText(this, u"Atenção !"_s, QRect(20, 220, 420, 24), rq::look::Gold, 18, true);
    Label4 = addText(this, u"Todos os dados do seu Pendrive serão apagados. Não será possível"_s,
                     QRect(20, 250, 420, 20));
    Label5 = addText(this, u"recuperá-los."_s, QRect(20, 270, 420, 20));
    Label6 = addText(this, u"Realize o backup de seus arquivos antes deste procedimento."_s,
                     QRect(20, 305, 420, 44), rq::look::White, 14, true);
    Image1 = addPicture(this, QRect(455, 80, 260, 300), u"pendrive"_s);

    Image2 = addPicture(this, QRect(455, 80, 260, 300), u"pendrive_preparando"_s);
    Image2->hide();
    Label7 = addText(this, u"Aguarde, estamos preparando o pendrive para receber a atualização"_s,
                     QRect(20, 110, 420, 48), rq::look::White, 16);
    Label7->hide();
    AbProgress = addProgressBar(this, QRect(20, 175, 420, 30));
    AbProgress->hide();
    tempopreparacao = addTimer(this, 1000);

    BtnAvancar = addButton(this, forwardButton(this), u"btn_avancar"_s, u"AVANÇAR"_s);
    connect(BtnAvancar, &ImageButton::clicked, this, &TTvGetUsb::BtnAvancarClick);
    connect(tempopreparacao, &QTimer::timeout, this, &TTvGetUsb::tempopreparacaoTimer);
}

// Widgets in the first list are shown exactly when those in the second are hidden, so the two
// views never mix.
void TTvGetUsb::showChoice(bool choosing)
{
    for (QWidget *w : std::initializer_list<QWidget *>{Label2, cbpendrive, CheckBox1, Label3, Label4, Label5,
                                                       Label6, Image1})
        w->setVisible(choosing);
    for (QWidget *w : std::initializer_list<QWidget *>{Image2, AbProgress, Label7})
        w->setVisible(!choosing);
}

void TTvGetUsb::DetectSticks()
{
    Forms &f = forms();
    TUAPI *api = f.UAPI;
    showChoice(true);
    f.Rel->SetUltimaAcao(u"29"_s);
    QCoreApplication::processEvents();

    // The minimum size is only named: a smaller stick is taken all the same.
    while (!api->DetectAnyPendrive()) {
        if (applicationTerminated())
            return;
        // A true answer looks for a drive again. A false answer records error code 012 and closes
        // the run.
        if (!api->MsgPadrao(rq::core::stickRetryQuestion(f.dm->devicesTminpendrive.AsString()), true,
                            rq::core::StickRetryBoldWords)) {
            if (applicationTerminated())
                return;
            f.Ptr->SetCodigoErro(u"012"_s);
            api->FecharSistema();
            return;
        }
    }
    // The list is rebuilt from the controller's drive list on every detection, and each disk
    // identity is taken now, when the user sees the list.
    cbpendrive->clear();
    m_listedDisks.clear();
    for (const QStringList &drive : std::as_const(api->UsbExtructure)) {
        cbpendrive->addItem(drive.value(0));
        m_listedDisks.insert(drive.value(0), rq::drives::diskIdentity(drive.value(0)));
    }
    cbpendrive->setCurrentIndex(0);
    cbpendrive->setFocus();
}

// Nothing happens until the terms box is checked. A damaged drive the user declines sends the page
// back to detection, which rebuilds the list.
void TTvGetUsb::BtnAvancarClick()
{
    Forms &f = forms();
    TUAPI *api = f.UAPI;
    if (!CheckBox1->isChecked()) {
        api->MsgPadrao(rq::core::stickTermsMessage(), false);
        return;
    }
    if (rq::core::chosenStickDamaged(api->UsbExtructure, cbpendrive->currentText()) &&
        !api->MsgPadrao(rq::core::damagedStickQuestion(), true)) {
        if (!applicationTerminated())
            DetectSticks();
        return;
    }

    AbProgress->setMaximum(rq::core::PreparationSteps);
    AbProgress->setValue(0);
    // PrepareStick, stillOn and the copy page read the chosen letter from the controller.
    api->USbletter = cbpendrive->currentText();
    showChoice(false);
    // PrepareStick blocks inside this handler, so the timer's ticks advance the bar only while
    // events are processed during it.
    QCoreApplication::processEvents();
    tempopreparacao->start();
    QCoreApplication::processEvents();

    // This is the identity recorded at listing time; a letter that was never listed gives an empty
    // string.
    const bool prepared = PrepareStick(m_listedDisks.value(api->USbletter));

    tempopreparacao->stop();
    if (applicationTerminated())
        return;
    if (!prepared) {
        endStickNotPrepared(f);
        return;
    }
    f.fp->Fs->ShowScreen(this, f.TvTransferFiles);
}

void TTvGetUsb::tempopreparacaoTimer()
{
    // QProgressBar ignores values above its maximum, so after 60 ticks the bar stays full however
    // long preparation takes.
    AbProgress->setValue(AbProgress->value() + 1);
}

// Returns true only after every script exits with 0, every wait completes and the label is set; on
// any failure the forward button stays hidden.
bool TTvGetUsb::PrepareStick(const QString &chosenDisk)
{
    TUAPI *api = forms().UAPI;
    QCoreApplication::processEvents();
    BtnAvancar->hide();
    const QString letter = rq::core::stickLetter(api->USbletter);
    // The first step that fails stops the rest: a stick half prepared is no use to the
    // TV, and a letter that leads elsewhere now would have the next script wipe
    // another stick.
    for (const rq::core::DiskPartStep &step : rq::core::stickPreparation(letter)) {
        if (!stillOn(chosenDisk))
            return false;
        const QString script = api->hiddenDir() + step.fileName;
        // A script that could not be written may still hold an earlier run's volume.
        if (!api->CriaBatNoSlash(script, step.script))
            return false;
        // The disk tool runs on the script written to the controller's hidden folder and is waited
        // for; any nonzero exit code is a failure.
        const quint32 exitCode =
            api->ExecuteAndWait(u"diskpart.exe"_s, rq::core::diskPartParameters(script), QString(), true);
        if (applicationTerminated() || exitCode != 0 || !delay(step.waitMs))
            return false;
    }
    // The letter is checked again before labelling, because the last wait may have let another
    // stick take it.
    if (!stillOn(chosenDisk))
        return false;
    // A label that cannot be set arrives as a thrown rq::Error and becomes a failed preparation.
    try {
        rq::volumes::setLabel(rq::core::stickRoot(letter), rq::core::StickLabel);
    } catch (const rq::Error &) {
        return false;
    }
    BtnAvancar->show();
    return true;
}

bool TTvGetUsb::stillOn(const QString &chosenDisk) const
{
    return rq::core::stillTheChosenStick(chosenDisk, rq::drives::diskIdentity(forms().UAPI->USbletter));
}

bool TTvGetUsb::delay(int ms)
{
    TUAPI *api = forms().UAPI;
    // The wait runs in one-second slices, checking for the run's end after each. For example, 2500
    // ms waits 1000, 1000 and then 500. A wait of zero or less returns true at once.
    for (int left = ms; left > 0; left -= EndCheckMs) {
        api->Delay(qMin(left, EndCheckMs));
        if (applicationTerminated())
            return false;
    }
    return true;
}
