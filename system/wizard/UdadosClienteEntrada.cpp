/*
 * Builds the page that asks for the client's identification: four captioned edits, a forward
 * button, and key handling that moves from the CPF edit to the name edit. When the page is shown,
 * it focuses the CPF edit and sets a status and a last action on the report object, if one exists.
 * Advancing rejects a non-empty e-mail that the controller finds invalid. Otherwise it hands the
 * four texts to the controller's registry writer and shows the device-type page.
 */
#include "system/wizard/UdadosClienteEntrada.h"

#include "system/controller/uVxUtil.h"
#include "system/gui/screenparts.h"
#include "system/report/ulog.h"
#include "system/startup/FormShow.h"
#include "system/startup/forms.h"
#include "system/startup/uprincipal.h"
#include "system/wizard/uFsTsystem.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>

using namespace Qt::Literals::StringLiterals;
using namespace rq::gui;

namespace {

// Places the caption at `top` and its edit 26 pixels lower, both 420 wide at x 40. The caption
// goes out through the label reference so the page keeps it in its own field. With tops 80 apart,
// each 62-pixel pair (22, a gap of 4, then 36) leaves 18 pixels before the next caption.
QLineEdit *addEdit(QWidget *page, QLabel *&label, const QString &caption, int top)
{
    label = addText(page, caption, QRect(40, top, 420, 22), rq::look::White, 16);
    return rq::gui::addEdit(page, QRect(40, top + 26, 420, 36));
}

} // namespace

TFCliEntry::TFCliEntry(Forms &forms)
    : PageForm(forms, rq::look::PageSize)
{
    setBackground(u"fundo_pagina"_s);
    Label1 = addTitle(this, u"Identificação do sistema"_s);
    cpf = addEdit(this, Label2, u"CPF (somente números)"_s, 80);
    nome = addEdit(this, Label3, u"Nome"_s, 160);
    telefone = addEdit(this, Label4, u"Telefone"_s, 240);
    email = addEdit(this, Label5, u"E-mail"_s, 320);
    // The validator lets only digits in. Because `[0-9]*` also matches the empty text, an emptied
    // edit is still accepted.
    cpf->setMaxLength(12);
    cpf->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]*"_s), cpf));
    // The page filters the edit's events, so cpfKeyPress sees each key before the edit handles it.
    cpf->installEventFilter(this);
    setTabOrder(cpf, nome);
    setTabOrder(nome, telefone);
    setTabOrder(telefone, email);
    avancar = addButton(this, forwardButton(this), u"btn_avancar"_s, u"AVANÇAR"_s);
    connect(avancar, &ImageButton::clicked, this, &TFCliEntry::avancarClick);
}

void TFCliEntry::FormShow()
{
    cpf->setFocus();
    if (TRel *report = forms().Rel) {
        report->SetStatus(u"9"_s);
        report->SetUltimaAcao(u"25"_s);
    }
}

bool TFCliEntry::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses on cpf are inspected. Every event, this one included, still goes on to the
    // base filter, and its result is what gets returned.
    if (watched == cpf && event->type() == QEvent::KeyPress)
        cpfKeyPress(*static_cast<QKeyEvent *>(event));
    return PageForm::eventFilter(watched, event);
}

void TFCliEntry::cpfKeyPress(const QKeyEvent &key)
{
    // Only keys that type something count, as a key press of the edit sees them; the
    // tab key moves the focus by itself.
    const bool enter = key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
    // Example: with "1234567890" in the edit, typing "1" moves the focus to nome and the edit
    // still ends up holding "12345678901". Enter moves the focus at any length, even on an empty
    // edit.
    const bool typing = !key.text().isEmpty() && key.key() != Qt::Key_Tab && key.key() != Qt::Key_Backtab;
    // The eleventh digit still lands in cpf: the focus moves before cpf handles it.
    if (enter || (typing && cpf->text().size() == 10))
        nome->setFocus();
}

void TFCliEntry::avancarClick()
{
    TUAPI *api = forms().UAPI;
    // An empty e-mail passes unchecked. A non-empty one that fails the check shows a message and
    // keeps the page open, with nothing saved.
    if (!email->text().isEmpty() && !api->IsValidEmail(email->text())) {
        api->MsgPadrao(u"Email em formato incorreto, favor verificar"_s, false);
        return;
    }
    // The CPF is saved as typed, so it may be empty or shorter than eleven digits; the name and
    // phone are not checked either.
    api->WriteRegistryClientInfo(cpf->text(), nome->text(), telefone->text(), email->text());
    forms().fp->Fs->ShowScreen(this, forms().FsTsystem);
}
