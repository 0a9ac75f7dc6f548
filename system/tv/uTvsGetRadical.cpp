/*
 * Looks up a typed product code in the device table. Enter and the forward button run the same
 * lookup: a hit shows the contract page, a miss shows a message. An event filter empties the box
 * whenever it gains focus, except when the focus only comes back with the window. The back button
 * returns to the start.
 */
#include "system/tv/uTvsGetRadical.h"

#include "system/catalogue/core/udm.h"
#include "system/controller/uVxUtil.h"
#include "system/gui/screenparts.h"
#include "system/startup/FormShow.h"
#include "system/startup/forms.h"
#include "system/startup/uprincipal.h"
#include "system/wizard/uformEulaConfirmaDispositivo.h"

#include <QFocusEvent>
#include <QLineEdit>

using namespace Qt::Literals::StringLiterals;
using namespace rq::gui;

TTvsGetRadical::TTvsGetRadical(Forms &forms)
    : PageForm(forms, rq::look::PageSize)
{
    setBackground(u"fundo_pagina"_s);
    Label1 = addTitle(this, u"Selecione seu modelo da sua TV abaixo:"_s);
    radical = addEdit(this, QRect(40, 62, 655, 40), u"Insira o radical do produto e pressione enter"_s);
    // Installed so that eventFilter sees the box's focus changes.
    radical->installEventFilter(this);
    connect(radical, &QLineEdit::returnPressed, this, &TTvsGetRadical::radicalKeyPress);
    tv = addPicture(this, QRect(117, 112, 500, 410), u"tv_modelo"_s);
    iradical = addPicture(this, QRect(117, 112, 500, 410), u"tv_etiqueta_radical"_s);
    BtnAvancar = addButton(this, forwardButton(this), u"btn_avancar"_s, u"AVANÇAR"_s);
    Image1 = addButton(this, backButton(), u"btn_voltar"_s, u"VOLTAR"_s);
    connect(BtnAvancar, &ImageButton::clicked, this, &TTvsGetRadical::BtnAvancarClick);
    connect(Image1, &ImageButton::clicked, this, &TTvsGetRadical::Image1Click);
}

void TTvsGetRadical::radicalEnter()
{
    radical->clear();
}

void TTvsGetRadical::radicalKeyPress()
{
    lookUp();
}

void TTvsGetRadical::BtnAvancarClick()
{
    lookUp();
}

void TTvsGetRadical::Image1Click()
{
    forms().UAPI->ReturnBegining(this);
}

void TTvsGetRadical::lookUp()
{
    const QString typed = radical->text();
    // Entries of three characters or fewer do nothing and show no message: "AB12" is looked up,
    // "AB1" is not.
    if (typed.size() <= 3)
        return;
    // The whole entry against the product code, letters in their case: a whole serial
    // number typed here finds nothing.
    Forms &f = forms();
    if (f.dm->devices.Locate(u"deviceSku"_s, typed))
        f.fp->Fs->ShowScreen(this, f.acceptcontract);
    else
        f.UAPI->MsgPadrao(u"Radical não encontrado."_s, false);
}

bool TTvsGetRadical::eventFilter(QObject *watched, QEvent *event)
{
    // Going into the box empties it; the window coming back (after a message box) with
    // the focus where it was is not going into it, and what was typed stays.
    if (watched == radical && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // When a message box opens, FocusOut arrives with a window reason, and when it closes,
        // FocusIn does too, so the text stays. A click or Tab into the box gives another reason
        // and clears it.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        const bool window = reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
        if (event->type() == QEvent::FocusOut)
            m_leftWithWindow = window;
        else if (!(window && m_leftWithWindow))
            radicalEnter();
    }
    // The event is never consumed here; the base class still handles it.
    return PageForm::eventFilter(watched, event);
}
