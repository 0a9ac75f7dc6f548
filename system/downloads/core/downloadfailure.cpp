/*
 * Sorts out why a firmware download or its URL check failed, and words each case for the user and
 * for the run report. DownloadFailureOf maps the download component's failure to this program's
 * kinds. DownloadFailureMessage and DownloadFailureLog each turn one kind into text, and name the
 * target file's folder when the disk is to blame. UrlCheckOf reads an HTTP status as a check
 * outcome. FirmwareUrlCheckEnd turns that outcome into the full ending of the run: error code,
 * last action, log line and message.
 */
#include "system/downloads/core/downloadfailure.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace rq::core {
namespace {

// Gives the absolute folder that holds the file, in the platform's own separators; on Windows
// "C:/dl/fw.iso" gives "C:\dl".
QString folderOf(const QString &file)
{
    return QDir::toNativeSeparators(QFileInfo(file).absolutePath());
}

} // namespace

// The switch only names Server, DiskFull and Local, and everything else becomes Connection, so
// this function never returns Damaged.
DownloadFailure DownloadFailureOf(download::Failure failure)
{
    switch (failure) {
    case download::Failure::Server:
        return DownloadFailure::Server;
    case download::Failure::DiskFull:
        return DownloadFailure::DiskFull;
    case download::Failure::Local:
        return DownloadFailure::Local;
    // A transfer that reports no failure but still ended without its file is treated as a
    // connection failure.
    case download::Failure::None:
    case download::Failure::Connection:
        break;
    }
    return DownloadFailure::Connection;
}

QString DownloadFailureMessage(DownloadFailure failure, const QString &file)
{
    switch (failure) {
    // Connection breaks out to share the text after the switch, which also covers any value
    // outside the enum.
    case DownloadFailure::Connection:
        break;
    case DownloadFailure::Server:
        return u"O servidor não entregou o arquivo do download, favor tentar novamente em alguns minutos ou "
               u"entrar em contato com o SAC"_s;
    // DiskFull and Local are the only kinds whose text uses `file`, and they name its folder, not
    // the file itself.
    case DownloadFailure::DiskFull:
        return u"Não há espaço livre no disco para o download em %1, favor liberar espaço e tentar novamente"_s
            .arg(folderOf(file));
    case DownloadFailure::Local:
        return u"Não foi possível gravar o download em %1, favor verificar a pasta e tentar novamente"_s.arg(
            folderOf(file));
    case DownloadFailure::Damaged:
        return u"O arquivo baixado chegou danificado, favor tentar novamente"_s;
    }
    return u"Internet instável, nao foi possível completar o download, favor tentar novamente em alguns "
           u"minutos"_s;
}

QString DownloadFailureLog(DownloadFailure failure, const QString &file)
{
    // The connection cause is the default, so Connection and any unlisted value keep it.
    QString cause = u"conexão com a internet falhou"_s;
    switch (failure) {
    case DownloadFailure::Connection:
        break;
    case DownloadFailure::Server:
        cause = u"servidor não entregou o arquivo"_s;
        break;
    case DownloadFailure::DiskFull:
        cause = u"disco cheio em "_s + folderOf(file);
        break;
    case DownloadFailure::Local:
        cause = u"arquivo não pôde ser gravado em "_s + folderOf(file);
        break;
    case DownloadFailure::Damaged:
        cause = u"arquivo danificado, MD5 diferente do catálogo"_s;
        break;
    }
    return u"Exception - Problemas no download: "_s + cause;
}

// Only exactly 200 counts as Found: 204 or a 302 redirect falls to NotFound like a 404, 503 gives
// ServerFailed, and 0 (no answer) gives Unreachable.
UrlCheck UrlCheckOf(int status)
{
    if (status == 200)
        return UrlCheck::Found;
    if (status == 0)
        return UrlCheck::Unreachable;
    if (status >= 500)
        return UrlCheck::ServerFailed;
    return UrlCheck::NotFound;
}

UrlCheckEnd FirmwareUrlCheckEnd(UrlCheck check, const QString &url)
{
    // Found falls through with NotFound to the not-found ending, since this is only asked about a
    // check that did not find the file.
    switch (check) {
    case UrlCheck::Found:
    case UrlCheck::NotFound:
        break;
    case UrlCheck::ServerFailed:
        // Reuses the Server user message; the empty file name does no harm because that message
        // names no folder.
        return {QString::fromUtf16(DownloadFailedCode), QString::fromUtf16(DownloadProblemsAction),
                u"Firmware - Servidor falhou ao verificar o arquivo para download --> "_s + url,
                DownloadFailureMessage(DownloadFailure::Server, QString())};
    case UrlCheck::Unreachable:
        return {QString::fromUtf16(DownloadFailedCode), QString::fromUtf16(DownloadProblemsAction),
                u"Firmware - Falha de conexão ao verificar o arquivo para download --> "_s + url,
                u"Não foi possível conectar ao servidor de download, favor verificar sua conexão com a "
                u"internet e tentar novamente em alguns minutos. O download continuará de onde parou na "
                u"próxima vez que abrir o sistema"_s};
    }
    // Only an answer that the file is absent reaches here, and it gets its own code and action
    // instead of the shared download-failed pair.
    return {u"006"_s, u"7"_s, u"Firmware - Arquivo nao encontrado para download --> "_s + url,
            u"Problemas com o Download, arquivo não encontrado, favor entrar em contato com o SAC"_s};
}

} // namespace rq::core
