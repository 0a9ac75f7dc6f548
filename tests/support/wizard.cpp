/*
 * Sets up and drives the assistant for wizard tests. The constructor copies the built placeholder
 * picture and installs the modal answerer. fetchFrom rewrites the catalogue's URLs before start(),
 * and start shows the main window with the update timer stopped. The rest reads or changes the
 * shown page.
 */
#include "tests/support/wizard.h"

#include "system/catalogue/UformCacheImg.h"
#include "system/catalogue/core/udm.h"
#include "system/controller/uVxUtil.h"
#include "system/selfupdate/UupdateSystem.h"
#include "system/startup/FormShow.h"
#include "system/startup/uprincipal.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace rq::test {

Wizard::Wizard()
{
    const QString placeholder = qEnvironmentVariable("RQ_BUILD_DIR") + u"/program/noimg.jpg"_s;
    // QFile::copy fails when the source is missing or the target already exists; either way the
    // constructor throws.
    if (!QFile::copy(placeholder, app.programDir() + u"noimg.jpg"_s))
        throw std::runtime_error("the placeholder picture is not built");
    app.modals.answerWith([this](QWidget *modal) {
        // Every modal's class name is recorded; the cache dialog gets -1 and stays open to close
        // itself, while any other gets mrOk.
        m_modals << QString::fromLatin1(modal->metaObject()->className());
        return letCacheDialogClose(modal) ? -1 : int(rq::gui::mrOk);
    });
}

bool Wizard::letCacheDialogClose(QWidget *modal)
{
    auto *cache = qobject_cast<TImg *>(modal);
    if (!cache)
        return false;
    // The dialog closes itself half a second after its last picture; the test does not
    // wait that half second but runs the timer's handler once it is started.
    auto *poll = new QTimer(cache);
    QObject::connect(poll, &QTimer::timeout, cache, [cache, poll] {
        if (cache->FecharForm->isActive()) {
            poll->deleteLater();
            cache->FecharFormTimer();
        }
    });
    poll->start(5);
    return true;
}

void Wizard::execute(const QString &sql, const QVariantList &parameters)
{
    rq::db::Connection catalogue;
    catalogue.SetConnectionString(Tdm::ConnectionString(app.dataDir(), Tdm::CatalogueFileName));
    catalogue.Open();
    catalogue.Execute(sql, parameters);
}

QString Wizard::demoFiles()
{
    return qEnvironmentVariable("RQ_BUILD_DIR") + u"/catalogue/www/quelmora"_s;
}

void Wizard::fetchFrom(TestServer &server)
{
    server.serveFolder(u"/quelmora/"_s, demoFiles());
    fetchFrom(server.url(QString()), server.caFile());
}

void Wizard::fetchFrom(const QString &server, const QString &caFile)
{
    // Keeps each URL from its "/quelmora/" on and puts `server` in front of it: instr finds that
    // part's 1-based position and substr cuts there, so a URL ending in .../x/quelmora/p.jpg with
    // server S becomes S/quelmora/p.jpg.
    execute(u"UPDATE Devices SET url_picture = ?1 || substr(url_picture, instr(url_picture, '/quelmora/')), "
            u"url_firmware = ?1 || substr(url_firmware, instr(url_firmware, '/quelmora/'))"_s,
            {server});
    execute(
        u"UPDATE devices_aux SET url_firmware = ?1 || substr(url_firmware, instr(url_firmware, '/quelmora/'))"_s,
        {server});
    app.forms.endpoints.downloadServer = server;
    app.forms.endpoints.trustedCa = caFile;
}

void Wizard::start()
{
    app.start();
    Tfp *main = app.forms.fp;
    main->show();
    // The self-update check starts half a second after its page shows; a test that
    // walks that step runs it itself (updaterTimer), at the moment it chooses.
    app.forms.UpdateSystem->updater->stop();
    // If the window never becomes active, this throws rather than let later key clicks go astray.
    main->activateWindow();
    if (!QTest::qWaitForWindowActive(main))
        throw std::runtime_error("the main window did not become active");
}

rq::gui::PageForm *Wizard::page() const
{
    return app.forms.fp->Fs->atual;
}

void Wizard::showPage(rq::gui::PageForm *next)
{
    app.forms.fp->Fs->ShowScreen(page(), next);
}

void Wizard::cacheAllPictures()
{
    TUAPI *api = app.forms.UAPI;
    // Once PrecacheImgs has run, writes one stub file for each URL in aprodutosurl, named as the
    // API names it; each stub holds only the word "cached".
    api->PrecacheImgs();
    for (const QString &url : std::as_const(app.forms.Img->aprodutosurl)) {
        QFile file(api->ImgDir() + api->ExtractFileNameFromURL(url));
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write into the picture cache");
        file.write("cached");
    }
}

void typeKeys(const QString &text)
{
    // The focus widget is looked up anew for each key, so typing follows any focus move that a key
    // causes.
    for (const QChar c : text)
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
}

} // namespace rq::test
