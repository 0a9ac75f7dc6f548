// What the controller keeps outside the run: the private fonts of the program folder
// and the registry values (client data, driver marker, test mode).

#include "system/controller/uVxUtil.h"

#include "platform/registry.h"
#include "system/resources/look.h"
#include "system/startup/forms.h"
#include "system/startup/uprincipal.h"

#include <QDirIterator>
#include <QFont>
#include <QFontDatabase>

using namespace Qt::Literals::StringLiterals;
using rq::Registry;

namespace {

// Families the forms were drawn with that cannot be delivered, and the free families
// of the same look that stand in for them under their names.
struct FontStandIn
{
    const QString &drawnWith;
    const char16_t *deliveredAs;
};
const FontStandIn kFontStandIns[] = {
    {rq::look::TitleFamily, u"Lato Light"},
    {rq::look::MediumFamily, u"Lato Medium"},
};

} // namespace

void TUAPI::LoadPrivateFonts()
{
    QDirIterator files(FExecPath + u"fonts/"_s, {u"*.ttf"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const int id = QFontDatabase::addApplicationFont(files.next());
        if (id >= 0)
            m_fontIds << id;
    }
    const QStringList families = QFontDatabase::families();
    for (const FontStandIn &standIn : kFontStandIns) {
        const QString deliveredAs = QString::fromUtf16(standIn.deliveredAs);
        if (families.contains(deliveredAs))
            QFont::insertSubstitution(standIn.drawnWith, deliveredAs);
    }
}

void TUAPI::UnloadPrivateFonts()
{
    for (int id : std::as_const(m_fontIds))
        QFontDatabase::removeApplicationFont(id);
    m_fontIds.clear();
}

bool TUAPI::GetIsCpfDone()
{
    Registry reg(Registry::Root::CurrentUser, Registry::Access::Full, clock());
    reg.openKey(FregistryHive, true);
    reg.openKey(fRegistryHiveClientData, true);
    if (!reg.valueExists(u"Cpf"_s))
        return false;
    FItemClientCpf = reg.readString(u"Cpf"_s);
    FItemClientName = reg.readString(u"Nome"_s);
    FitemClientTelefone = reg.readString(u"Telefone"_s);
    FitemClientemail = reg.readString(u"Email"_s);
    return true;
}

void TUAPI::WriteRegistryClientInfo(const QString &CPF, const QString &nome, const QString &telefone,
                                    const QString &email)
{
    Registry reg(Registry::Root::CurrentUser, Registry::Access::Full, clock());
    reg.openKey(FregistryHive, true);
    reg.openKey(fRegistryHiveClientData, true);
    reg.writeString(u"Cpf"_s, CPF);
    reg.writeString(u"Nome"_s, nome);
    reg.writeString(u"Telefone"_s, telefone);
    reg.writeString(u"Email"_s, email);
    FItemClientCpf = CPF;
    FItemClientName = nome;
    FitemClientTelefone = telefone;
    FitemClientemail = email;
}

bool TUAPI::GetIsdriverAlreadyInstalled()
{
    Registry reg(Registry::Root::CurrentUser, Registry::Access::Full, clock());
    reg.openKey(FregistryHive, true);
    reg.openKey(FRegistryHiveDrivers, true);
    return reg.valueExists(AllDriverVersionName);
}

void TUAPI::SetDriverInstalled()
{
    Registry reg(Registry::Root::CurrentUser, Registry::Access::Full, clock());
    reg.openKey(FregistryHive, true);
    reg.openKey(FRegistryHiveDrivers, true);
    reg.writeBool(AllDriverVersionName, true);
}

void TUAPI::LoadHomologacao()
{
    IsHomologacao = false;
    try {
        Registry reg(Registry::Root::CurrentUser, Registry::Access::Full, clock());
        reg.openKey(FregistryHive, true);
        IsHomologacao = reg.valueExists(u"ishomologacao"_s) && reg.readBool(u"ishomologacao"_s);
    } catch (const std::exception &) {
        IsHomologacao = false; // a value of another type leaves test mode off
    }
    if (Tfp *main = m_forms.fp)
        main->Lhomologacao->setVisible(IsHomologacao);
}

void TUAPI::DoHomologacao()
{
    // Not a toggle: the first press ever turns test mode on, every later one off.
    try {
        Registry reg(Registry::Root::CurrentUser, Registry::Access::Full, clock());
        reg.openKey(FregistryHive, true);
        reg.writeBool(u"ishomologacao"_s, !reg.valueExists(u"ishomologacao"_s));
    } catch (const std::exception &) {
    }
    MsgPadrao(u"Reiniciando sistema para efetuar modificação"_s, false);
    restartSystem = true;
    FecharSistema();
}
