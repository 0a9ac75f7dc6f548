/*
 * Builds the device-type page: four picture buttons on two positions, with the tablet and notebook
 * hidden under the phone and TV, so only two show. Each click calls choose with a type number from
 * 0 to 3 and the next page: the TV goes to its update page, the others to the model list. choose
 * reopens the shared devices query with that type's statement and records the type on the
 * controller before switching pages. The next page therefore reads the narrowed rows.
 */
#include "system/wizard/uFsTsystem.h"

#include "system/catalogue/core/modelchoice.h"
#include "system/catalogue/core/udm.h"
#include "system/catalogue/uformSelectModel.h"
#include "system/controller/uVxUtil.h"
#include "system/gui/screenparts.h"
#include "system/startup/FormShow.h"
#include "system/startup/forms.h"
#include "system/startup/uprincipal.h"
#include "system/tv/uTvs_update.h"

using namespace Qt::Literals::StringLiterals;
using namespace rq::gui;

TFsTsystem::TFsTsystem(Forms &forms)
    : PageForm(forms, rq::look::PageSize)
{
    setBackground(u"fundo_pagina"_s);
    Label1 = addTitle(this, u"Escolha o tipo de dispositivo para atualização ou recuperação"_s);
    // The two offered cards side by side in the middle of the page; the hidden ones
    // share their places.
    const QRect left(147, 180, 200, 200), right(388, 180, 200, 200);
    Image1 = addButton(this, left, u"tipo_celular"_s, u"CELULAR"_s);
    Image2 = addButton(this, left, u"tipo_tablet"_s, u"TABLET"_s);
    Image3 = addButton(this, right, u"tipo_tv"_s, u"TV"_s);
    Image4 = addButton(this, right, u"tipo_notebook"_s, u"NOTEBOOK"_s);
    Image2->hide();
    Image4->hide();
    connect(Image1, &ImageButton::clicked, this, &TFsTsystem::Image1Click);
    connect(Image2, &ImageButton::clicked, this, &TFsTsystem::Image2Click);
    connect(Image3, &ImageButton::clicked, this, &TFsTsystem::Image3Click);
    connect(Image4, &ImageButton::clicked, this, &TFsTsystem::Image4Click);
}

void TFsTsystem::Image1Click()
{
    choose(0, forms().FSModel);
}
void TFsTsystem::Image2Click()
{
    choose(1, forms().FSModel);
}
void TFsTsystem::Image3Click()
{
    choose(2, forms().Tvs_update);
}
void TFsTsystem::Image4Click()
{
    choose(3, forms().FSModel);
}

// The query is closed before its statement changes and opened afterwards. The type is stored
// before ShowScreen because later pages, such as the confirmation page's back button, read it.
void TFsTsystem::choose(int systemType, PageForm *next)
{
    Forms &f = forms();
    f.dm->devices.Close();
    f.dm->devices.SetSQL(rq::core::devicesSqlOfType(systemType));
    f.dm->devices.Open();
    f.UAPI->systemTypeSelected = systemType;
    f.fp->Fs->ShowScreen(this, next);
}
