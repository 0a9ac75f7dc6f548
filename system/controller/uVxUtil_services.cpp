// The services every screen and flow calls: outside programs, files, devices, message
// boxes and the end of a run.

#include "system/controller/uVxUtil.h"

#include "platform/clock.h"
#include "platform/drives.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/onlyinstance.h"
#include "platform/process.h"
#include "platform/wholefile.h"
#include "shared/UWMI.h"
#include "system/controller/core/devicefamilies.h"
#include "system/controller/core/filesearch.h"
#include "system/controller/core/rules.h"
#include "system/dialogs/Umsgform.h"
#include "system/dialogs/uformEncerrando.h"
#include "system/dialogs/umsgSimNao.h"
#include "system/downloads/core/downloadfailure.h"
#include "system/gui/application.h"
#include "system/report/ulog.h"
#include "system/startup/FormShow.h"
#include "system/startup/forms.h"
#include "system/startup/uprincipal.h"
#include "system/webservice/core/makerrequest.h"
#include "system/wizard/uFsTsystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr quint32 NotStarted = 999;

} // namespace

quint32 TUAPI::ExecuteAndWait(const QString &FileName, const QString &RunParameters,
                              const QString &WorkingDir, bool Hide)
{
    ExitCode = NotStarted;
    rq::Process process = rq::Process::start(rq::StartInfo(FileName, RunParameters, WorkingDir, Hide));
    if (!process.started())
        return NotStarted;
    // One poll a second; on the user-interface thread the wait lets pending events be
    // handled, on a worker it only sleeps.
    do {
        clock().wait(1000);
        ExitCode = process.exitCode();
    } while (ExitCode == rq::StillActive && !rq::gui::applicationTerminated());
    return ExitCode;
}

quint32 TUAPI::ExecuteNoWait(const QString &FileName, const QString &RunParameters, const QString &WorkingDir,
                             bool Hide)
{
    ExitCode = NotStarted;
    rq::startNoWait(rq::StartInfo(FileName, RunParameters, WorkingDir, Hide));
    return NotStarted;
}

void TUAPI::KillRewriters()
{
    // Nothing waits for them or for their order, so they start at once rather than each
    // after the one before it is running: the start-up runs them before the window
    // appears.
    QList<rq::StartInfo> kills;
    for (const QString &tool : rq::core::toolsEndedWithRun())
        kills.append(rq::StartInfo(u"taskkill.exe"_s, u"/T /F /IM "_s + tool, QString(), true));
    ExitCode = NotStarted;
    rq::startAllNoWait(kills);
}

bool TUAPI::processExists(const QString &exeFileName)
{
    TWMI wmi;
    auto query = wmi.CreateQuery(u"SELECT Caption FROM Win32_Process"_s);
    while (query->Next()) {
        if (query->WbemObject().property(u"Caption"_s).toString().contains(exeFileName, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool TUAPI::CriaBatNoSlash(const QString &BATFileName, const QString &Command)
{
    // Every line ends with CR LF, the last one included.
    QString text = Command;
    text.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    QByteArray bytes;
    for (const QString &line : std::as_const(lines))
        bytes += line.toUtf8() + "\r\n";
    return rq::files::tryWriteWhole(BATFileName, bytes);
}

namespace {

// What `path` stands for with its links resolved; the path as written where it does not
// exist.
QString resolved(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : canonical;
}

// A folder that must never be deleted whole: no path at all, the root of the machine or
// of a drive, the temporary folder or the home folder, or a folder that holds one of
// them. `target` is what the deletion would remove, its folder resolved, so a path that
// reaches one of them through a link is refused as well.
bool isProtectedFolder(const QString &target)
{
    if (target.isEmpty() || target == u"/"_s)
        return true;
    QStringList kept{rq::env::variable(u"temp"_s), QDir::tempPath(), QDir::homePath()};
    for (const rq::drives::Volume &volume : rq::drives::logicalDrives())
        kept << volume.mountPoint;
    return std::any_of(kept.cbegin(), kept.cend(), [&target](const QString &folder) {
        if (folder.trimmed().isEmpty())
            return false;
        const QString other = resolved(folder);
        return other == target || other.startsWith(target + u'/');
    });
}

} // namespace

bool TUAPI::RecursiveDelete(const QString &FullPath)
{
    if (FullPath.trimmed().isEmpty())
        return false;
    const QString target = rq::files::resolvedPath(FullPath);
    if (isProtectedFolder(target))
        return false;
    // A tool that still runs from a folder is ended once for every level, so that the
    // next deletion gets what it held.
    return rq::files::removeTree(target, [this] { KillRewriters(); });
}

QString TUAPI::localizaArquivos(const QString &mainPath, const QString &aFile)
{
    const QStringList found = rq::core::findFiles(mainPath, aFile);
    return found.isEmpty() ? QString() : found.last();
}

QString TUAPI::GetRewriterHiddenPath(const QString &RewriterHidden)
{
    return localizaArquivos(fHiddenDir, RewriterHidden);
}

QString TUAPI::LocateFirmwareDeepDir(const QString &root, const QString &FileParam)
{
    const QString file = localizaArquivos(root, FileParam);
    return file.isEmpty() ? QString() : QFileInfo(file).path() + rq::env::PathDelim;
}

void TUAPI::ReturnInfFilesonPath(const QString &mainPath)
{
    ArrayListOfDrivers.clear();
    ArrayListOfDrivers = rq::core::findFiles(mainPath, u"*.inf"_s);
}

QString TUAPI::ReturnDaBinMtk()
{
    const QString agent = localizaArquivos(ItemIsoPlace, u"DA_SWSEC*.*"_s);
    return agent.isEmpty() ? u"MTK_AllInOne_DA.bin"_s : u"\""_s + agent + u"\""_s;
}

QString TUAPI::ExtractFileNameFromURL(const QString &url) const
{
    return rq::core::ExtractFileNameFromURL(url);
}

bool TUAPI::CheckUrl(const QString &url)
{
    return UrlCheckOutcome(url) == rq::core::UrlCheck::Found;
}

rq::core::UrlCheck TUAPI::UrlCheckOutcome(const QString &url)
{
    QString target = url;
    if (!target.contains(u"http://"_s, Qt::CaseInsensitive) &&
        !target.contains(u"https://"_s, Qt::CaseInsensitive))
        target.prepend(u"http://"_s);
    // It runs on the user-interface thread before every picture and firmware file: the
    // maker's limits make a server that never answers, or answers without end, give
    // an unreachable server instead of holding the screen.
    rq::http::Request request = rq::core::MakerRequest(m_forms.endpoints, target);
    rq::core::KeepWithin(request, m_forms.endpoints.limits.urlCheck);
    request.userAgent = u"InetURL:/1.0"_s;
    request.allowCached = false;
    // Only the status line matters: the transfer stops before the body. Headers that
    // never end, in size or in time, are no answer, whatever their status line said.
    bool headed = false;
    request.onHeaders = [&headed](const rq::http::Response &) {
        headed = true;
        return false;
    };
    const rq::http::Response response = rq::http::send(request);
    // No downloader follows a redirect, so a URL that answers with one could never be
    // fetched: it counts as not found.
    return rq::core::UrlCheckOf(headed ? response.status : 0);
}

QString TUAPI::MD5File(const QString &FileName) const
{
    return rq::core::MD5File(FileName);
}

bool TUAPI::hasDevice(const QStringList &vendorIds)
{
    QStringList ids;
    try {
        // Connecting fails too when the service is down: the flashing screens wait on
        // these checks, and an escaping error would leave them waiting with no end.
        TWMI wmi;
        auto query = wmi.CreateQuery(u"SELECT deviceid FROM Win32_PnPEntity"_s);
        while (query->Next())
            ids << query->WbemObject().property(u"DeviceID"_s).toString();
    } catch (const std::exception &) {
        return false; // no device ids read: no device
    }
    for (const QString &id : std::as_const(ids)) {
        for (const QString &vendor : vendorIds) {
            if (id.contains(vendor, Qt::CaseSensitive))
                return true;
        }
    }
    return false;
}

bool TUAPI::IsanyQuelmoraConnected()
{
    return hasDevice(rq::core::makerVendorIds());
}
bool TUAPI::IsSpreadsTrumconnected(const rq::core::DeviceFamily &family)
{
    return hasDevice(family.vendorIds);
}
bool TUAPI::Verify_BurnModeRockchip(const rq::core::DeviceFamily &family)
{
    return hasDevice(family.vendorIds);
}

bool TUAPI::DetectAnyPendrive()
{
    UsbExtructure.clear();
    try {
        TWMI wmi;
        auto query = wmi.CreateQuery(
            u"SELECT DriveType,FileSystem,Name,Size FROM Win32_LogicalDisk Where DriveType=2"_s);
        while (query->Next()) {
            const QVariant name = query->WbemObject().property(u"Name"_s);
            if (name.isNull())
                continue;
            const QString fileSystem = query->WbemObject().property(u"FileSystem"_s).toString();
            UsbExtructure.append({name.toString(), fileSystem.isEmpty() ? u"D"_s : fileSystem});
        }
    } catch (const std::exception &) {
        return false;
    }
    return !UsbExtructure.isEmpty();
}

bool TUAPI::showMessage(const QString &aTexto, bool SimNao, const QString *aBoldText)
{
    TFmessage *dialog = m_forms.Fmessage;
    if (!dialog)
        return false;
    dialog->BtnSim->setVisible(SimNao);
    dialog->BtnNao->setVisible(SimNao);
    dialog->BtnOk->setVisible(!SimNao);
    if (aBoldText) {
        dialog->mensagem->hide();
        dialog->Panel1->show();
        dialog->RichText->setPlainText(QString(aTexto).replace(u"\r\n"_s, u"\n"_s));
        dialog->RichText->setAlignment(Qt::AlignCenter);
        for (const QString &piece : aBoldText->split(u'*'))
            dialog->MakeItBold(dialog->RichText, piece);
    } else {
        dialog->mensagem->setText(aTexto);
        dialog->mensagem->show();
        dialog->Panel1->hide();
    }
    const int result = dialog->ShowModal();
    return SimNao ? result == rq::gui::mrYes : true;
}

bool TUAPI::MsgPadrao(const QString &aTexto, bool SimNao)
{
    return showMessage(aTexto, SimNao, nullptr);
}

bool TUAPI::MsgPadrao(const QString &aTexto, bool SimNao, const QString &aBoldText)
{
    return showMessage(aTexto, SimNao, &aBoldText);
}

bool TUAPI::MsgPadraoSimNao(const QString &aTexto)
{
    TmsgSimNao *dialog = m_forms.msgSimNao;
    if (!dialog)
        return false;
    dialog->mensagem->setText(aTexto);
    return dialog->ShowModal() == rq::gui::mrYes;
}

void TUAPI::MakeItBold(QTextEdit *re, QWidget *apanel, const QString &aString, int Ajuste)
{
    apanel->setEnabled(true);
    boldFirstOccurrence(re, aString, Ajuste);
    apanel->setEnabled(false); // the user cannot select or click into the text
}

bool TUAPI::IsValidEmail(const QString &Value) const
{
    return rq::core::IsValidEmail(Value);
}

void TUAPI::Delay(int Milliseconds)
{
    if (Milliseconds > 0)
        clock().wait(quint32(Milliseconds));
}

void TUAPI::WorkMsTaskBar(rq::gui::TaskBar::State Estado, bool PiscaTaskBar, qint64 PosicaoInicial,
                          qint64 PosicaoFinal)
{
    Vxtaskbar->setProgress(Estado, PosicaoInicial, PosicaoFinal);
    if (PiscaTaskBar)
        Vxtaskbar->flash(m_forms.fp, 5, 500);
}

void TUAPI::ReturnBegining(rq::gui::PageForm *Screen)
{
    m_forms.fp->Fs->ShowScreen(Screen, m_forms.FsTsystem);
}

void TUAPI::FecharSistema()
{
    if (TSystemDone *closing = m_forms.SystemDone) {
        closing->show();
        closing->raise();
        QCoreApplication::processEvents();
    }
    try {
        if (m_forms.Rel)
            m_forms.Rel->EnviaSystemLog();
    } catch (const std::exception &) {
        // the run ends all the same
    }
    if (!fHiddenDir.isEmpty())
        RecursiveDelete(fHiddenDir);
    if (restartSystem) {
        rq::instance::letGo(); // the next assistant starts while this one still ends
        ExecuteNoWait(FsystemName + u".exe"_s, QString(), FExecPath, false);
    }
    if (auto *app = rq::gui::Application::instance())
        app->Terminate();
}
