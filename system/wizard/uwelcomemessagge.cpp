/*
 * Builds the welcome page: the description of the assistant, the list of problems it can fix, an
 * illustration and a forward button. Advancing first runs the picture-cache dialog modally when
 * the controller reports missing pictures. It then goes to the device-type page if the client data
 * was already given, and to the client-data page otherwise.
 */
#include "system/wizard/uwelcomemessagge.h"

#include "system/catalogue/UformCacheImg.h"
#include "system/controller/uVxUtil.h"
#include "system/gui/application.h"
#include "system/gui/screenparts.h"
#include "system/startup/FormShow.h"
#include "system/startup/forms.h"
#include "system/startup/uprincipal.h"
#include "system/wizard/UdadosClienteEntrada.h"
#include "system/wizard/uFsTsystem.h"

using namespace Qt::Literals::StringLiterals;
using namespace rq::gui;

TFWCmsg::TFWCmsg(Forms &forms)
    : PageForm(forms, rq::look::PageSize)
{
    setBackground(u"fundo_pagina"_s);
    Label1 = addTitle(this, u"Bem vindo ao Zividezezu Davuvoduvev Quelmora"_s);
    constexpr int left = 30, width = 380;
    Label2 = addText(this,
                     u"Olá, com o Zividezezu Davuvoduvev Quelmora é possível atualizar seu dispositivo e "
                     u"retornar aos padrões de fábrica."_s,
                     QRect(left, 110, width, 84), rq::look::White, 18);
    Label3 = addText(this, u"Essa atualização é capaz de corrigir problemas como:"_s,
                     QRect(left, 214, width, 48), rq::look::White, 18, true);
    Label4 = addText(this,
                     u"   - Travamento no logo\n   - Esquecimento de senha\n   - Memória cheia\n"
                     u"   - Dispositivo lento\n   - Etc."_s,
                     QRect(left, 272, width, 150), rq::look::White, 18);
    Image1 = addPicture(this, QRect(420, 120, 300, 300), u"ilustracao_boas_vindas"_s);
    avancar = addButton(this, forwardButton(this), u"btn_avancar"_s, u"AVANÇAR"_s);
    connect(avancar, &ImageButton::clicked, this, &TFWCmsg::avancarClick);
}

void TFWCmsg::avancarClick()
{
    Forms &f = forms();
    if (f.UAPI->PrecacheImgs()) {
        f.Img->ShowModal();
        // The dialog runs its own loop; if the application ended while it was open, no further
        // page is shown.
        if (applicationTerminated())
            return;
    }
    // The cast gives both branches one pointer type, since the two pages are different classes.
    PageForm *next = f.UAPI->GetIsCpfDone() ? static_cast<PageForm *>(f.FsTsystem) : f.FCliEntry;
    f.fp->Fs->ShowScreen(this, next);
}
