/*
 * Detects the device's serial port by comparing readings of the machine's serial-port map. Once
 * the device is unplugged, activation keeps a first reading in PortasAnteriores, then polls pass
 * by pass for a port that reading lacks. The poll ends on a find, a CANCELAR click, a declined
 * retry or termination. A find puts the port's number in ItemPort and offers AVANÇAR; a failure
 * records the error and ends the run.
 */
#include "system/spreadtrum/uFormSpreadstrumGetPort.h"

#include "platform/clock.h"
#include "platform/registry.h"
#include "system/controller/uVxUtil.h"
#include "system/gui/application.h"
#include "system/gui/screenparts.h"
#include "system/report/UProtocolo.h"
#include "system/report/ulog.h"
#include "system/spreadtrum/core/portsearch.h"
#include "system/startup/forms.h"

#include <QMovie>

using namespace Qt::Literals::StringLiterals;
using namespace rq::gui;

namespace {

const QString kPortNotFound = u"Exception - Spreadstrum Comm port not found"_s;

} // namespace

// Builds both states at once: the animation and CANCELAR for the wait, and the hidden success
// lines and AVANÇAR for the find.
TFSpdtWork::TFSpdtWork(Forms &forms)
    : ModalForm(forms, rq::look::FlowScreenSize, rq::gui::FlowScreenTop)
{
    paintWhite(this);
    Label1 = addTitle(this, u"Pré-configuração do dispositivo para regravação"_s, rq::look::Ink);
    Label2 = addText(this, u"Etapa 1: Identificação do Dispositivo"_s, QRect(10, 46, 700, 22), rq::look::Ink,
                     16, true);
    JgifAnimated = addAnimation(this, QRect(120, 70, 480, 480), u"spdt_volume_menos"_s);

    // The find replaces the animation by these two lines.
    lPortaEncontrada =
        addText(this, u"Configuração realizada com sucesso!"_s, QRect(10, 250, 700, 40), rq::look::Ink, 26);
    lPortaEncontrada->setAlignment(Qt::AlignCenter);
    lPortaEncontrada->hide();
    lwarning = addText(this, u"A atualização pode demorar vários minutos e não pode ser interrompida."_s,
                       QRect(10, 300, 700, 22), rq::look::Ink, 15);
    lwarning->setAlignment(Qt::AlignCenter);
    lwarning->hide();

    Image1 = addBottomBar(this);
    // Never shown together: the find swaps one for the other.
    Btcontinuar = addButton(this, bottomBarButton(), u"btn_avancar"_s, u"AVANÇAR"_s);
    Btcontinuar->hide();
    BtContinuarMaisTarde = addButton(this, bottomBarButton(), u"btn_cancelar"_s, u"CANCELAR"_s);
    connect(Btcontinuar, &ImageButton::clicked, this, &TFSpdtWork::BtcontinuarClick);
    connect(BtContinuarMaisTarde, &ImageButton::clicked, this, &TFSpdtWork::BtContinuarMaisTardeClick);
}

bool TFSpdtWork::pass()
{
    // One pass takes 250 ms, so every loop built on pass() looks about four times a second.
    forms().clock->wait(rq::core::SerialFlowPassMs);
    return !applicationTerminated();
}

void TFSpdtWork::readPorts(QStringList &target)
{
    // Whatever fails leaves what was read so far; a missing key reads as no ports.
    try {
        rq::Registry registry(rq::Registry::Root::LocalMachine, rq::Registry::Access::Read);
        const QString key = u"hardware\\devicemap\\serialcomm"_s;
        if (!registry.keyExists(key) || !registry.openKey(key, false))
            return;
        // The names go into the member as well; each name's string value is one listed port.
        aGetValueNames = registry.valueNames();
        for (const QString &name : std::as_const(aGetValueNames))
            target.append(registry.readString(name));
    } catch (const std::exception &) {
    }
}

bool TFSpdtWork::newPortFound()
{
    // readPorts only appends, so both lists are emptied first; left filled, every reading would
    // add the same ports again.
    aGetValueNames.clear();
    PortasPosteriores.clear();
    readPorts(PortasPosteriores);
    // For example, PortasAnteriores {COM1, COM3} and a reading {COM1, COM3, COM7} give COM7, which
    // is kept as listed.
    const QString port = rq::core::newSerialPort(PortasAnteriores, PortasPosteriores);
    if (port.isEmpty())
        return false;
    PortaSpreadStrum = port;
    return true;
}

void TFSpdtWork::FormActivate()
{
    if (AlreadyExecutedAndDown)
        return;
    Forms &f = forms();
    TUAPI *api = f.UAPI;
    f.Rel->SetStatus(u"5"_s);
    f.Rel->SetUltimaAcao(u"26"_s);
    BtcancelPress = false;
    Btcontinuar->hide();
    lwarning->hide();
    BtContinuarMaisTarde->show();
    // Set before any wait, so an activation arriving while the loops below pass returns at once.
    AlreadyExecutedAndDown = true;
    PortasAnteriores.clear();
    PortasPosteriores.clear();
    aGetValueNames.clear();

    if (api->IsanyQuelmoraConnected())
        api->MsgPadrao(u"Atenção, é necessário a pre-detecção da porta de comunicação do dispositivo, "
                       u"desconecte qualquer dispositivo Vexlan conectado por gentileza."_s,
                       false);
    // From here on, each false pass leaves with no error report and no message.
    if (!pass())
        return;
    // The snapshot must not hold the device's own port: it would never be new.
    while (api->IsSpreadsTrumconnected(m_family)) {
        api->MsgPadrao(u"Foi identificado que um dispositivo Vexlan está conectado ao computador, desligue e "
                       u"desconecte-o."_s,
                       false);
        if (!pass())
            return;
    }
    if (!pass())
        return;
    readPorts(PortasAnteriores);
    if (QMovie *movie = JgifAnimated->movie())
        movie->start();

    bool found = false;
    // noted is reset after each accepted retry, so every further question comes another 3000
    // seconds later.
    quint32 noted = f.clock->tickCount();
    do {
        if (rq::core::portWaitAsks(rq::ticksBetween(noted, f.clock->tickCount()))) {
            if (!api->MsgPadrao(u"Não foi possível encontrar o dispositivo, quer tentar novamente ?"_s, true))
                break;
            noted = f.clock->tickCount();
        }
        // The reading comes before the pass, so a port already present at the first look is found
        // without waiting 250 ms.
        if (newPortFound()) {
            found = true;
            break;
        }
        // A CANCELAR click handled during this pass sets BtcancelPress, which the loop's condition
        // then reads.
        if (!pass())
            return;
    } while (!BtcancelPress);

    if (!found) {
        if (applicationTerminated())
            return;
        giveUp();
        api->MsgPadrao(u"Não encontramos o dispositivo"_s, false);
        giveUp();
        api->FecharSistema();
        return;
    }

    f.Rel->SetUltimaAcao(u"15"_s);
    lPortaEncontrada->setText(u"Configuração realizada com sucesso!"_s);
    lwarning->show();
    // Set before AVANÇAR shows, so ItemPort holds the number once AVANÇAR can be clicked.
    api->ItemPort = rq::core::portNumber(PortaSpreadStrum);
    lPortaEncontrada->show();
    Btcontinuar->show();
    if (QMovie *movie = JgifAnimated->movie())
        movie->stop();
    JgifAnimated->hide();
    BtContinuarMaisTarde->hide();
}

void TFSpdtWork::giveUp()
{
    forms().Ptr->SetCodigoErro(u"005"_s);
    forms().Rel->SetRel(kPortNotFound);
    forms().Rel->SetUltimaAcao(u"14"_s);
}

void TFSpdtWork::BtcontinuarClick()
{
    TUAPI *api = forms().UAPI;
    // While any device is connected, AVANÇAR only warns and keeps the screen open, so the user can
    // unplug and click again.
    if (api->IsanyQuelmoraConnected()) {
        api->MsgPadrao(u"Por favor, desconecte o dispositivo Vexlan do seu computador"_s, false);
        return;
    }
    setModalResult(mrOk);
}

void TFSpdtWork::BtContinuarMaisTardeClick()
{
    // Only the flag: the wait loop reads it after its current pass and ends as a failure.
    BtcancelPress = true;
}
