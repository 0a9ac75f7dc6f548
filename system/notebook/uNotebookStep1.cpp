/*
 * The notebook stick choice page. Each showing opens a management query session and arms a
 * half-second detection, and device changes rearm it through the listener. A detection reads the
 * USB disks' count and size and the removable volumes, judges them, then either fills the
 * drop-down and shows the forward button or explains what is wrong. A two-second cool-down after
 * each detection absorbs further changes; a change seen during it triggers one follow-up
 * detection. Forward needs the check box and passes the chosen letter, without its colon, to the
 * preparation page. Both buttons silence the listener.
 */
#include "system/notebook/uNotebookStep1.h"

#include "shared/UWMI.h"
#include "system/catalogue/uformSelectModel.h"
#include "system/controller/uVxUtil.h"
#include "system/gui/screenparts.h"
#include "system/notebook/core/stickchoice.h"
#include "system/notebook/uClassDeviceChanges.h"
#include "system/notebook/uNoteBookPreparaPendrive.h"
#include "system/report/ulog.h"
#include "system/startup/FormShow.h"
#include "system/startup/forms.h"
#include "system/startup/uprincipal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHideEvent>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;
using namespace rq::gui;

TNotebookStep1::TNotebookStep1(Forms &forms)
    : PageForm(forms, rq::look::PageSize)
{
    setBackground(u"fundo_pagina"_s);
    Label1 = addTitle(this, u"Selecione seu pen-drive."_s);
    Label2 = addText(this, u"Atenção, todos os dados do seu PEN-DRIVE serão apagados"_s,
                     QRect(10, 65, 440, 44), rq::look::Gold, 16, true);
    Label3 = addText(this, u"Conecte seu pen-drive de no mínimo 16Gb e não retire"_s, QRect(10, 120, 440, 44),
                     rq::look::White, 16);
    Label4 = addText(this, u"Confira abaixo se letra de unidade USB está correta antes de continuar"_s,
                     QRect(10, 175, 440, 44), rq::look::White, 16);
    Image1 = addPicture(this, QRect(455, 80, 260, 300), u"pendrive"_s);

    LetraUnidade = addDropDown(this, QRect(10, 235, 160, 36));
    CheckBox1 = addCheckBox(this, u"Estou ciente e quero continuar"_s, QRect(10, 290, 440, 26));
    CheckBox1->setStyleSheet(u"QCheckBox { color: white; spacing: 8px; }"
                             u"QCheckBox::indicator { width: 20px; height: 20px; }"
                             u"QCheckBox::indicator:unchecked { image: url(:/art/check_desmarcado.svg); }"
                             u"QCheckBox::indicator:checked { image: url(:/art/check_marcado.svg); }"_s);

    avancar = addButton(this, forwardButton(this), u"btn_avancar"_s, u"AVANÇAR"_s);
    avancar->hide();
    Image4 = addButton(this, backButton(), u"btn_voltar"_s, u"VOLTAR"_s);
    TickStartFirstPass = addTimer(this, 500);
    dtCoolDown = addTimer(this, 2000);

    connect(TickStartFirstPass, &QTimer::timeout, this, &TNotebookStep1::TickStartFirstPassTimer);
    connect(dtCoolDown, &QTimer::timeout, this, &TNotebookStep1::dtCoolDownTimer);
    connect(avancar, &ImageButton::clicked, this, &TNotebookStep1::avancarClick);
    connect(Image4, &ImageButton::clicked, this, &TNotebookStep1::Image4Click);
}

TNotebookStep1::~TNotebookStep1() = default;

void TNotebookStep1::FormShow()
{
    Forms &f = forms();
    // Status 15 and last action 32. The report line logs whatever the drop-down holds when the
    // page appears, before any detection of this showing.
    f.Rel->SetStatus(u"15"_s);
    f.Rel->SetUltimaAcao(u"32"_s);
    f.Rel->SetRel(u"Unidade Pendrive Escolhida: "_s + LetraUnidade->currentText());
    // Without the management service no stick is ever found, and the page says so at the
    // next device change.
    try {
        FWMI = std::make_unique<TWMI>();
    } catch (const std::exception &) {
        FWMI.reset();
    }
    // The first detection of a showing that finds no formatted stick skips the no-stick message;
    // it can still ask the damaged-stick question.
    Firstrun = true;
    avancar->hide();
    // Pending events, the hidden forward button among them, are handled before the detection timer
    // is armed.
    QCoreApplication::processEvents();
    // The first detection runs half a second after the page appears, through the same handler that
    // device changes use.
    TickStartFirstPass->start();
}

void TNotebookStep1::hideEvent(QHideEvent *event)
{
    PageForm::hideEvent(event);
    // A minimised main window hides its pages too; only another page closes this one.
    if (!event->spontaneous())
        FormClose();
}

void TNotebookStep1::FormClose()
{
    // A detection armed just before the page closed would listen again and ask its
    // questions over the next page.
    TickStartFirstPass->stop();
    // A follow-up noted during the cool-down is dropped, and the query session closes with the
    // page.
    ChangeInCoolDown = false;
    FWMI.reset();
    // 99 keeps device changes from arming detections until the next detection sets it back to 0.
    if (TClassDeviceChanges *listener = forms().ClassDeviceChanges)
        listener->setOwnerExecuteAction(99);
}

void TNotebookStep1::TickStartFirstPassTimer()
{
    // A detection that waits for its message to be closed takes this change with it.
    if (IsDetectionRunning)
        return;
    // At the first detection of a showing, this is what turns the listener on, since closing the
    // page and both buttons set it to 99.
    TickStartFirstPass->stop();
    if (TClassDeviceChanges *listener = forms().ClassDeviceChanges)
        listener->setOwnerExecuteAction(0);
    DetectPendrive();
}

void TNotebookStep1::dtCoolDownTimer()
{
    dtCoolDown->stop();
    DetectCoolDown = false;
    // A stick that came while the last detection cooled down announces itself only
    // once: without another look it would stay unseen until it is plugged in again.
    if (ChangeInCoolDown) {
        ChangeInCoolDown = false;
        TClassDeviceChanges *listener = forms().ClassDeviceChanges;
        // Only while listening: after either button has set 99, the follow-up is dropped.
        if (listener && listener->ownerExecuteAction() == 0)
            TickStartFirstPass->start();
    }
}

void TNotebookStep1::CheckUsbDisks()
{
    // Without a session, both flags keep the values of the previous detection.
    if (!FWMI)
        return;
    try {
        auto query = FWMI->CreateQuery(
            u"SELECT InterfaceType,Size FROM Win32_DiskDrive Where InterfaceType=\"USB\""_s);
        int disks = 0;
        // Sizeok is rewritten for each USB disk, so the last one listed decides. A 32 GB disk
        // listed after an 8 GB one gives true; with no USB disk the flag keeps its old value.
        while (query->Next()) {
            ++disks;
            // Also set inside the loop, so a query that fails partway still leaves the count it
            // reached.
            ManyUsbDisks = disks >= 2;
            Sizeok = rq::core::StickSizeOk(query->WbemObject().property(u"Size"_s).toULongLong());
        }
        ManyUsbDisks = disks >= 2;
    } catch (const std::exception &) {
        // what was read so far stands
    }
}

void TNotebookStep1::offer(const QStringList &names)
{
    // Refilled from scratch each time; index 0 selects the first volume in the machine's order.
    LetraUnidade->clear();
    LetraUnidade->addItems(names);
    LetraUnidade->setCurrentIndex(0);
    avancar->show();
}

void TNotebookStep1::DetectPendrive()
{
    // During the cool-down a change is only noted; dtCoolDownTimer runs the detection once the
    // cool-down ends.
    if (DetectCoolDown) {
        ChangeInCoolDown = true;
        return;
    }
    // Held through the whole detection, its messages included, so TickStartFirstPassTimer neither
    // stops the timer nor starts a second detection inside this one.
    IsDetectionRunning = true;
    CheckUsbDisks();

    rq::core::StickVolumes volumes;
    if (FWMI) {
        try {
            auto query =
                FWMI->CreateQuery(u"SELECT Name,FileSystem FROM Win32_LogicalDisk Where DriveType=2"_s);
            while (query->Next()) {
                const rq::WmiObject &row = query->WbemObject();
                volumes.add(row.property(u"Name"_s).toString(), row.property(u"FileSystem"_s).toString());
            }
        } catch (const std::exception &) {
            // what was gathered counts
        }
    }
    // The cool-down starts before any message, so it counts from the queries, not from when the
    // user closes a message.
    DetectCoolDown = true;
    dtCoolDown->start();

    TUAPI *api = forms().UAPI;
    // For example, E: with NTFS on one 32 GB disk gives Offer; the same with a second USB disk
    // gives SeveralSticks; a single 16,000,000,000-byte disk gives TooSmall.
    switch (rq::core::JudgeSticks(volumes, ManyUsbDisks, Sizeok)) {
    case rq::core::StickVerdict::Offer:
        offer(volumes.names);
        break;
    case rq::core::StickVerdict::SeveralSticks:
        LetraUnidade->clear();
        api->MsgPadrao(rq::core::kSeveralSticksText, false);
        break;
    case rq::core::StickVerdict::TooSmall:
        LetraUnidade->clear();
        api->MsgPadrao(rq::core::kTooSmallText, false);
        break;
    case rq::core::StickVerdict::NoneFormatted:
        LetraUnidade->clear();
        if (!Firstrun)
            api->MsgPadrao(rq::core::kNoStickText, false);
        // A yes offers every named volume, the unformatted ones among them, and leaves Firstrun as
        // it was.
        if (volumes.damaged && api->MsgPadrao(rq::core::kDamagedStickQuestion, true)) {
            IsDetectionRunning = false;
            offer(volumes.names);
            return;
        }
        // From here on, a detection that finds no formatted stick shows the no-stick message.
        Firstrun = false;
        avancar->hide();
        break;
    }
    IsDetectionRunning = false;
}

void TNotebookStep1::avancarClick()
{
    TUAPI *api = forms().UAPI;
    if (!CheckBox1->isChecked()) {
        api->MsgPadrao(rq::core::TermsNotAcceptedText(CheckBox1->text()), false);
        return;
    }
    // The listener stops before the next page, so device changes from the partitioning start no
    // detection here.
    forms().ClassDeviceChanges->setOwnerExecuteAction(99);
    // Kept on the controller in the form FirstPassScript selects by, so "E:" becomes "E".
    api->notebookDriveNoPoint = rq::core::DriveNoPoint(LetraUnidade->currentText());
    forms().fp->Fs->ShowScreen(this, forms().NoteBookPreparaPendrive);
}

void TNotebookStep1::Image4Click()
{
    forms().ClassDeviceChanges->setOwnerExecuteAction(99);
    // Back goes to the model selection, also with the listener silenced.
    forms().fp->Fs->ShowScreen(this, forms().FSModel);
}
