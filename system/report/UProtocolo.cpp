/*
 * Keeps the run's protocol number as four single-byte parts. Initialize stamps the date and time
 * from the forms' clock and sets the codes to "00" and "000". Each setter cuts its code to
 * capacity and redraws the main window's label.
 */
#include "system/report/UProtocolo.h"

#include "platform/clock.h"
#include "system/startup/forms.h"
#include "system/startup/uprincipal.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Converts to Latin-1 and keeps at most `capacity` bytes: "12345" with capacity 3 gives "123".
QByteArray singleByte(const QString &text, qsizetype capacity)
{
    return text.toLatin1().left(capacity);
}

} // namespace

TPtr::TPtr(Forms &forms)
    : m_forms(forms)
{
}

void TPtr::Initialize()
{
    const QDateTime now = m_forms.clock->now();
    m_date = singleByte(now.toString(u"yyddMM"_s), 8);
    m_type = "00";
    m_time = singleByte(now.toString(u"sszzz"_s), 12);
    m_error = "000";
}

QString TPtr::GetProtocol() const
{
    // With full codes this gives 6+5+1+3+1+2 = 18 characters.
    return QString::fromLatin1(m_date + m_time + '-' + m_error + '-' + m_type);
}

QString TPtr::GetCodigoErro() const
{
    return QString::fromLatin1(m_error);
}

QString TPtr::GetTipoOperacao() const
{
    return QString::fromLatin1(m_type);
}

void TPtr::SetCodigoErro(const QString &code)
{
    m_error = singleByte(code, 3);
    refreshLabel();
}

void TPtr::SetTipoOperacao(const QString &type)
{
    m_type = singleByte(type, 2);
    refreshLabel();
}

void TPtr::refreshLabel()
{
    // Does nothing while no main window exists. Initialize does not call it.
    if (Tfp *main = m_forms.fp)
        main->lprotocolo->setText(u"Protocolo: "_s + GetProtocol());
}
