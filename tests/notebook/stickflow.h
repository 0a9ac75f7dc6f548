#pragma once

// The notebook flow's pages in a test world: the main window on screen, the stand-ins of
// the disk tool in the world's system32, every message recorded and answered as the test
// says (OK by default, and no to a question).
#include "platform/devicechanges.h"
#include "system/controller/uVxUtil.h"
#include "system/gui/application.h"
#include "system/gui/modalform.h"
#include "system/notebook/uClassDeviceChanges.h"
#include "system/notebook/uNoteBookPreparaPendrive.h"
#include "system/notebook/uNoteBookTransferFilesThread.h"
#include "system/notebook/uNotebookStep1.h"
#include "system/notebook/uNotebookSucess.h"
#include "system/report/ulog.h"
#include "system/startup/uprincipal.h"
#include "tests/support/fakeprocess.h"
#include "tests/support/wizard.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMap>
#include <QTimer>

#include <functional>

namespace rq::test {

inline constexpr quint64 MiB = 1ull << 20;
inline constexpr quint64 GiB = 1ull << 30;

class StickFlow : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (withDiskTool)
            installSystemTools(wizard.app.world);
        wizard.start();
        api = forms().UAPI;
        wizard.app.modals.answerWith([this](QWidget *modal) {
            const QString message =
                wizard.app.modals.messages().value(wizard.app.modals.messages().size() - 1);
            Q_UNUSED(modal);
            return answers.value(message, int(rq::gui::mrOk));
        });
    }

    Forms &forms() { return wizard.forms(); }
    QStringList messages() const { return wizard.app.modals.messages(); }
    const Tlogs &report() { return forms().Rel->logs(); }

    // Lets the events of the user-interface thread run until `done` holds, for the
    // workers' real processes and threads; false when it still does not after a while.
    static bool waitUntil(const std::function<bool()> &done, int timeoutMs = 30000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }

    // The choice page shown as the main process shows it, and its first detection run.
    void showChoicePage()
    {
        wizard.showPage(forms().NotebookStep1);
        forms().NotebookStep1->TickStartFirstPassTimer();
    }

    // The machine announces a device change, and the half second after it passes.
    void deviceChange()
    {
        rq::devicechanges::Monitor::simulateChange();
        if (forms().NotebookStep1->TickStartFirstPass->isActive())
            forms().NotebookStep1->TickStartFirstPassTimer();
    }

    bool withDiskTool = true; // the stand-ins of the system tools in the world's system32
    Wizard wizard;
    TUAPI *api = nullptr;
    QMap<QString, int> answers; // the answer to a message; OK (no to a question) otherwise
};

} // namespace rq::test
