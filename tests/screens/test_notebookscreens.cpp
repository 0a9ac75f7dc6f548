// The notebook stick's pages in the main window's stage, and the copy page in the middle
// of each of its two archives, rendered to build/screenshots/ for a person to look at.
#include "system/notebook/UTNotebookTFThread.h"
#include "system/notebook/uNoteBookPreparaPendrive.h"
#include "system/notebook/uNoteBookTransferFilesThread.h"
#include "system/notebook/uNotebookStep1.h"
#include "system/notebook/uNotebookSucess.h"
#include "system/startup/uprincipal.h"
#include "tests/support/assistant.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>

using namespace Qt::Literals::StringLiterals;

TEST(NotebookScreens, EachPageFillsTheStageWithEveryPartInside)
{
    rq::test::Assistant app;
    app.start();
    const QSize stage = app.forms.fp->panelStage->size();
    ASSERT_EQ(stage, QSize(735, 592));
    const std::pair<const char *, QWidget *> pages[] = {
        {"NotebookStep1", app.forms.NotebookStep1},
        {"NoteBookPreparaPendrive", app.forms.NoteBookPreparaPendrive},
        {"NoteBookTransferFilesThread", app.forms.NoteBookTransferFilesThread},
        {"fNotebookSucess", app.forms.fNotebookSucess},
    };
    for (const auto &[name, page] : pages) {
        SCOPED_TRACE(name);
        EXPECT_EQ(page->size(), stage);
        for (const QWidget *part : page->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            EXPECT_TRUE(page->rect().contains(part->geometry()))
                << part->metaObject()->className() << " at " << part->x() << "," << part->y() << " "
                << part->width() << " x " << part->height();
        }
    }
}

TEST(NotebookScreens, TheCopyPageHalfwayThroughEachArchive)
{
    rq::test::Assistant app;
    app.start();
    TNoteBookTransferFilesThread *page = app.forms.NoteBookTransferFilesThread;
    // The worker's events, raised here as its archives would raise them.
    TNotebookTFThread worker(true, page);

    worker.RARProgress(nullptr, u"sources/boot.wim"_s, 1200000, 540000, 1048576, 314573);
    EXPECT_EQ(page->ProgressBar->value(), 45);
    EXPECT_EQ(page->lProgresso->text(), u"Processando : 45%"_s);
    EXPECT_EQ(page->LprogressoItem->text(), u"Arquivos processados : 30%"_s);
    EXPECT_GT(QFileInfo(rq::test::saveScreenshot(page, u"NoteBookTransferFilesThread-boot"_s)).size(), 0);

    page->lProgresso->hide();
    page->ProgressBar->hide();
    worker.AbUnzipArchiveProgress(62);
    // An entry's progress within the same share of the archive reaches the page once
    // the bars' pace lets it, as it would while a real entry unpacks.
    app.clock.advance(rq::core::UnpackBarsEveryMs);
    worker.AbUnzipArchiveItemProgress(80);
    EXPECT_EQ(page->ProgressBarItem->value(), 80);
    EXPECT_EQ(page->LprogressoItem->text(), u"Processando: 80%"_s);
    EXPECT_GT(QFileInfo(rq::test::saveScreenshot(page, u"NoteBookTransferFilesThread-data"_s)).size(), 0);
}
