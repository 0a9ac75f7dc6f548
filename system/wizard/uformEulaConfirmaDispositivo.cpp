/*
 * Builds the confirmation page: the chosen model's picture and description, the data-loss warning,
 * a terms check box, and forward and back buttons. FormShow reads the current row of the shared
 * devices query each time the page appears. Back returns to the TV serial page when the selected
 * type is 2, and to the model list otherwise. Forward refuses until the box is ticked. It then
 * copies the row into the controller's item fields, records the operation on the protocol and
 * report objects, and starts the main process.
 */
#include "system/wizard/uformEulaConfirmaDispositivo.h"

#include "system/catalogue/core/modelchoice.h"
#include "system/catalogue/core/udm.h"
#include "system/catalogue/productpicture.h"
#include "system/catalogue/uformSelectModel.h"
#include "system/controller/uVxUtil.h"
#include "system/gui/screenparts.h"
#include "system/report/UProtocolo.h"
#include "system/report/ulog.h"
#include "system/startup/FormShow.h"
#include "system/startup/forms.h"
#include "system/startup/uprincipal.h"
#include "system/tv/uTvsGetRadical.h"

#include <QCheckBox>

using namespace Qt::Literals::StringLiterals;
using namespace rq::gui;

namespace {

// Inside the frame, clear of its edge.
constexpr QSize PictureBox(330, 330);

} // namespace

Tacceptcontract::Tacceptcontract(Forms &forms)
    : PageForm(forms, rq::look::PageSize)
{
    setBackground(u"fundo_pagina"_s);
    Label1 = addTitle(this, u"Confirme seu dispositivo:"_s);
    // The device's picture on a light frame, clear of the frame's edge.
    addPicture(this, QRect(30, 80, 362, 362), u"moldura_dispositivo"_s);
    // A plain label with the frame's exact geometry. Centring the scaled picture in it keeps the
    // picture inside the frame.
    ImgDispositivo = new QLabel(this);
    ImgDispositivo->setGeometry(30, 80, 362, 362);
    ImgDispositivo->setAlignment(Qt::AlignCenter);

    constexpr int column = 420, width = 295;
    modelo = addText(this, u"Modelo: "_s, QRect(column, 100, width, 52), rq::look::White, 20, true);
    Label2 = addText(this, u"Confirme o procedimento"_s, QRect(column, 168, width, 28), rq::look::Gold, 20);
    Label3 = addText(this, u"Atenção, todos os dados do seu dispositivo serão apagados."_s,
                     QRect(column, 206, width, 44), rq::look::White, 16);
    Label4 = addText(this, u"Não será possível recuperá-los."_s, QRect(column, 252, width, 24),
                     rq::look::White, 16);
    Label5 = addText(this, u"Se possível, realize o backup de suas informações."_s,
                     QRect(column, 290, width, 44), rq::look::White, 16);
    CheckBox1 = addCheckBox(this, u"Aceito os termos e quero prosseguir."_s, QRect(column, 390, width, 30));
    CheckBox1->setStyleSheet(u"QCheckBox { color: white; spacing: 8px; }"
                             u"QCheckBox::indicator { width: 20px; height: 20px; }"
                             u"QCheckBox::indicator:unchecked { image: url(:/art/check_desmarcado.svg); }"
                             u"QCheckBox::indicator:checked { image: url(:/art/check_marcado.svg); }"_s);

    avancar = addButton(this, forwardButton(this), u"btn_avancar"_s, u"AVANÇAR"_s);
    Image2 = addButton(this, backButton(), u"btn_voltar"_s, u"VOLTAR"_s);
    connect(avancar, &ImageButton::clicked, this, &Tacceptcontract::avancarClick);
    connect(Image2, &ImageButton::clicked, this, &Tacceptcontract::Image2Click);
}

void Tacceptcontract::FormShow()
{
    Tdm *dm = forms().dm;
    // The picture and caption are rebuilt on every showing because the current row can differ
    // between visits.
    ImgDispositivo->setPixmap(productPicture(*forms().UAPI, dm->devicesurl_picture.AsString(), PictureBox));
    modelo->setText(u"Modelo: "_s + dm->devicesdescription.AsString());
}

void Tacceptcontract::Image2Click()
{
    Forms &f = forms();
    // Type 2 is the TV choice on the device-type page, and a TV's model comes from the
    // serial-suffix page, so back leads there. The cast gives both branches one pointer type.
    PageForm *back = f.UAPI->systemTypeSelected == 2 ? static_cast<PageForm *>(f.TvsGetRadical) : f.FSModel;
    f.fp->Fs->ShowScreen(this, back);
}

void Tacceptcontract::avancarClick()
{
    Forms &f = forms();
    TUAPI *api = f.UAPI;
    // The box keeps its state between visits, so a second visit may advance without ticking it
    // again.
    if (!CheckBox1->isChecked()) {
        api->MsgPadrao(u"É necessário aceitar os termos antes de continuar."_s, false);
        return;
    }
    // This must run before the report calls, because SetChipset and SetRel read ItemChipset and
    // ItemModelo, which it sets.
    copyChosenRow();
    f.Ptr->SetTipoOperacao(u"01"_s);
    f.Ptr->SetCodigoErro(u"000"_s);
    f.Rel->SetChipset(api->ItemChipset);
    f.Rel->SetStatus(u"1"_s);
    f.Rel->SetUltimaAcao(u"19"_s);
    f.Rel->SetRel(u"Dispositivo Escolhido - "_s + api->ItemModelo);
    api->KickOffMainProcess();
}

void Tacceptcontract::copyChosenRow()
{
    Tdm *dm = forms().dm;
    TUAPI *api = forms().UAPI;
    const QString firmwareUrl = dm->devicesurl_firmware.AsString();
    const QString id = dm->devicesid.AsString();
    api->ItemModelo = dm->devicesdescription.AsString();
    api->ItemCodigo = dm->devicesdeviceSku.AsString();
    api->ItemnomeImg = api->ImgDir() + api->ExtractFileNameFromURL(dm->devicesurl_picture.AsString());
    api->ItemIsoLink = firmwareUrl;
    api->ItemBurnMode = dm->deviceschipsetId.AsInteger();
    // The chipset text is derived from the family number in chipsetId, with the previous
    // ItemChipset passed as the fallback. Families without their own text, such as 5, 0 or 99,
    // keep whatever the earlier confirmation left.
    api->ItemChipset = rq::core::chipsetText(api->ItemBurnMode, api->ItemChipset);
    api->ItemProductType = QString::number(dm->devicessystemType.AsInteger());
    api->ItemMd5 = dm->devicesmd5.AsString();
    api->ItemProductId = id;
    // The ISO directory plus the download's file name cut at its last dot; for example,
    // "Kotor7_SPD_V4.1.zip" gives the folder "Kotor7_SPD_V4.1".
    api->ItemIsoPlace = rq::core::firmwareFolder(api->ISODir(), api->ExtractFileNameFromURL(firmwareUrl));
    // The row id goes into both ItemProductId and itemId.
    api->itemId = id;
}
