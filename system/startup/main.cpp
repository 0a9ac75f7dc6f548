// The assistant's main block: the application, its long-lived objects in their order,
// and the message loop. The program reads no command-line arguments.

#include "platform/fileversion.h"
#include "platform/messagebox.h"
#include "rq_settings.h"
#include "system/gui/application.h"
#include "system/startup/createforms.h"
#include "system/startup/forms.h"
#include "system/startup/uprincipal.h"

#include <QMessageBox>

RQ_STAMP_FILE_VERSION(RQ_FILE_VERSION_TEXT)

int main(int argc, char **argv)
{
    rq::gui::Application app(argc, argv);
    rq::setMessageBoxHandler([](const QString &title, const QString &text, rq::MessageIcon icon) {
        const auto kind = icon == rq::MessageIcon::Error     ? QMessageBox::Critical
                          : icon == rq::MessageIcon::Warning ? QMessageBox::Warning
                                                             : QMessageBox::Information;
        QMessageBox box(kind, title, text, QMessageBox::Ok);
        box.exec();
    });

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
