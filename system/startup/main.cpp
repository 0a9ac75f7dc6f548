// The assistant's main block: the application, its long-lived objects in their order,
// and the message loop. The program reads no command-line arguments.

#include "platform/environment.h"
#include "platform/fileversion.h"
#include "platform/messagebox.h"
#include "platform/onlyinstance.h"
#include "platform/runtimefolder.h"
#include "rq_settings.h"
#include "shared/layout.h"
#include "system/gui/application.h"
#include "system/startup/createforms.h"
#include "system/startup/forms.h"
#include "system/startup/uprincipal.h"

#include <QMessageBox>

using namespace Qt::Literals::StringLiterals;

RQ_STAMP_FILE_VERSION(RQ_FILE_VERSION_TEXT)

int main(int argc, char **argv)
{
    rq::env::readTimeZoneOnce();
    rq::env::provideRuntimeFolder();
    rq::gui::Application app(argc, argv);
    rq::setMessageBoxHandler([](const QString &title, const QString &text, rq::MessageIcon icon) {
        const auto kind = icon == rq::MessageIcon::Error     ? QMessageBox::Critical
                          : icon == rq::MessageIcon::Warning ? QMessageBox::Warning
                                                             : QMessageBox::Information;
        QMessageBox box(kind, title, text, QMessageBox::Ok);
        box.exec();
    });

    // A second assistant of the same user ends before it touches anything: its start-up
    // would delete the tools under the first one, and its end the first one's work folder.
    const QString data = rq::env::specialFolder(rq::env::LocalAppData);
    if (!data.isEmpty() &&
        !rq::instance::takeOnly(rq::layout::dataFolder(data) + rq::layout::systemName() + u".lock"_s)) {
        rq::showMessageBox(QCoreApplication::applicationName(),
                           u"O assistente já está aberto. Continue na janela que está aberta, ou feche-a "
                           u"antes de abrir o assistente outra vez."_s,
                           rq::MessageIcon::Information);
        return 0;
    }

    Forms forms;
    CreateForms(forms);
    int result = 0;
    if (forms.fp) {
        forms.fp->show();
        result = app.exec();
    }
    DestroyForms(forms);
    return result;
}
