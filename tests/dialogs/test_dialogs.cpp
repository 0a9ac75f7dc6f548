/*
 * Exercises the assistant's dialogs: the message box with OK or yes/no buttons and optional bold
 * words, the separate yes/no box, the success and closing screens, and how each reacts to Escape
 * and to close. Each test starts an Assistant and shows its main window. The modals hook, set with
 * answerWith or answerAll, runs when a dialog shows, so a test inspects the dialog there and
 * returns the result it should end with. boldWords, offCentre and shownOf read text layout and
 * geometry from inside that hook. FlashingScreenBeneath keeps a flashing screen open under the
 * dialogs to check how they cover it.
 */
#include "system/controller/uVxUtil.h"
#include "system/dialogs/UformSucess.h"
#include "system/dialogs/Umsgform.h"
#include "system/dialogs/uformEncerrando.h"
#include "system/dialogs/umsgSimNao.h"
#include "system/gui/application.h"
#include "system/gui/drawing.h"
#include "system/gui/rewriterscreen.h"
#include "system/mediatek/core/mtkflashing.h"
#include "system/notebook/core/stickchoice.h"
#include "system/rockchip/core/rockchipflow.h"
#include "system/startup/formunits.h"
#include "system/startup/uprincipal.h"
#include "system/tv/core/tvcatalogue.h"
#include "system/tv/core/tvstick.h"
#include "tests/support/assistant.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTimer>

#include <type_traits>

using namespace Qt::Literals::StringLiterals;
using rq::test::Assistant;

namespace {

// The bold runs of a rich text, in order.
QStringList boldWords(QTextEdit *edit)
{
    QStringList words;
    for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // The threshold is at least Bold, so heavier weights count too; the list gets one
            // entry per fragment, so a bold run split by some other format change gives two
            // entries.
            if (fragment.charFormat().fontWeight() >= QFont::Bold)
                words << fragment.text();
        }
    }
    return words;
}

// How far each line of a rich text stands from the middle of the text's width, in
// pixels, as the control lays it out (empty lines left out).
QList<int> offCentre(QTextEdit *edit)
{
    QTextDocument *document = edit->document();
    document->documentLayout()->documentSize(); // lays out the whole text
    // A line's place is measured from the text's margin.
    const qreal middle = document->textWidth() / 2 - document->documentMargin();
    QList<int> offsets;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        QTextLayout *layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            // Worked: with a text width of 600 and a margin of 4, the middle is 296, and a line
            // spanning 100 to 492 is centred at 296, an offset of 0.
            const QRectF line = layout->lineAt(i).naturalTextRect();
            // Empty lines have zero width and would otherwise appear half the width off centre.
            if (line.width() > 0)
                offsets << qRound(line.center().x() - middle);
        }
    }
    return offsets;
}

class Dialogs : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        app.start();
        api = app.forms.UAPI;
        // Shown before any dialog, since the tests check dialog positions against fp's position.
        app.forms.fp->show();
    }

    Assistant app;
    // The assistant's API object; its MsgPadrao and MsgPadraoSimNao open the dialogs under test.
    TUAPI *api = nullptr;
};

// Three paragraphs separated by blank lines, the third wrapping to two lines, which is why
// offCentre is expected to find four.
const QString kStickMessage =
    u"Atenção\r\n\r\nÉ necessário ao menos um pendrive de 04 Gb\r\nPlugue o pendriver no "
    u"computador e clique em confirmar para tentar novamente ou cancelar para encerrar o "
    u"sistema."_s;

} // namespace

TEST_F(Dialogs, AnswersAndTheirButtons)
{
    QList<QPair<bool, bool>> shown; // yes/no visible, OK visible
    // Records the buttons of every TFmessage shown and answers No; the separate yes/no box fails
    // the cast and is not recorded.
    app.modals.answerWith([&](QWidget *modal) {
        auto *dialog = qobject_cast<TFmessage *>(modal);
        if (dialog)
            shown.append(
                {dialog->BtnSim->isVisible() && dialog->BtnNao->isVisible(), dialog->BtnOk->isVisible()});
        return int(rq::gui::mrNo);
    });
    EXPECT_TRUE(
        api->MsgPadrao(u"Email em formato incorreto, favor verificar"_s, false)); // OK box: always true
    // A question box answered No gives false.
    EXPECT_FALSE(api->MsgPadrao(u"Deseja tentar novamente?"_s, true));
    app.modals.answerAll(rq::gui::mrYes);
    EXPECT_TRUE(api->MsgPadrao(u"Deseja tentar novamente?"_s, true));
    EXPECT_TRUE(api->MsgPadraoSimNao(u"Tentar novamente o processo ?"_s));
    app.modals.answerAll(rq::gui::mrCancel); // closed some other way: neither yes nor no
    EXPECT_FALSE(api->MsgPadraoSimNao(u"Tentar novamente o processo ?"_s));
    EXPECT_FALSE(api->MsgPadrao(u"Deseja tentar novamente?"_s, true));
    // Only the first two boxes are compared: the OK box, then the question answered No.
    ASSERT_GE(shown.size(), 2);
    EXPECT_EQ(shown[0], qMakePair(false, true));
    EXPECT_EQ(shown[1], qMakePair(true, false));
    // messages() holds the text of each dialog shown, the OK box's first.
    EXPECT_EQ(app.modals.messages().first(), u"Email em formato incorreto, favor verificar"_s);
}

TEST_F(Dialogs, TheBoldMessageShownTwiceKeepsTheSameWordsBold)
{
    QList<QStringList> bold;
    app.modals.answerWith([&](QWidget *) {
        bold << boldWords(app.forms.Fmessage->RichText);
        return int(rq::gui::mrNo);
    });
    // Shown twice, so the bold marking of one showing must neither carry over into the next nor
    // double in it.
    for (int i = 0; i < 2; ++i)
        api->MsgPadrao(kStickMessage, true, u"Atenção*confirmar*cancelar"_s);
    ASSERT_EQ(bold.size(), 2);
    EXPECT_EQ(bold[0], (QStringList{u"Atenção"_s, u"confirmar"_s, u"cancelar"_s}));
    QList<int> offsets;
    app.modals.answerWith([&](QWidget *) {
        offsets = offCentre(app.forms.Fmessage->RichText);
        return int(rq::gui::mrNo);
    });
    // A third showing, this time measuring line centres; the recording hook has been replaced, so
    // bold keeps its two entries.
    api->MsgPadrao(kStickMessage, true, u"Atenção*confirmar*cancelar"_s);
    ASSERT_EQ(offsets.size(), 4) << "the title, the stick's size and the advice on two lines";
    for (int offset : offsets)
        EXPECT_LE(qAbs(offset), 1) << "every paragraph centred";
    EXPECT_EQ(bold[1], bold[0]);

    app.modals.answerWith([&](QWidget *) {
        bold << boldWords(app.forms.Fmessage->RichText);
        return int(rq::gui::mrOk);
    });
    api->MsgPadrao(u"Sem negrito aqui"_s, false, u"inexistente"_s);
    EXPECT_TRUE(bold.last().isEmpty()) << "a piece that does not occur changes nothing";
}

TEST_F(Dialogs, NeitherEscapeNorTheCloseCommandLeavesTheSuccessOrTheClosingScreen)
{
    // What a user tries on a screen without a button for it; true when it stayed.
    const auto tryToLeave = [](QWidget *screen) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // Escape is sent straight to the screen, then close() is tried; the screen's visibility
        // afterwards tells whether both were refused.
        QCoreApplication::sendEvent(screen, &escape);
        screen->close();
        return screen->isVisible();
    };
    bool stayed = false;
    app.modals.answerWith([&](QWidget *modal) {
        stayed = tryToLeave(modal);
        // A result no button gives, so getting it back from ShowModal proves only this hook ended
        // the modal.
        return 42;
    });
    EXPECT_EQ(app.forms.FallDone->ShowModal(), 42) << "only the answer closed it";
    EXPECT_TRUE(stayed);
    EXPECT_FALSE(app.forms.SystemDone->isVisible()) << "nothing ended the run";

    // Shown without ShowModal, so tryToLeave acts on it directly rather than from inside the hook.
    app.forms.SystemDone->show();
    EXPECT_TRUE(tryToLeave(app.forms.SystemDone));
    app.forms.SystemDone->hide();
}

TEST_F(Dialogs, EscapeAndTheCloseCommandLeaveEveryScreenButAQuestionWhereItWas)
{
    struct Row
    {
        QString name;
        rq::gui::ModalForm *screen = nullptr;
        int answer = rq::gui::mrNone; // what Escape gives; none: the screen stays
        // Runs before each showing; by default it does nothing.
        std::function<void()> setUp = [] {};
    };
    QList<Row> rows;
    // Only forms derived from ModalForm become rows; the compile-time check drops the rest, so the
    // macro can visit every form.
    const auto add = [&rows](auto *form, const char *name) {
        if constexpr (std::is_base_of_v<rq::gui::ModalForm, std::remove_pointer_t<decltype(form)>>)
            rows.append({QString::fromLatin1(name), form});
    };
// RQ_FORMS applies the macro to each form, turning it into add(app.forms.<name>, "<name>").
#define RQ_MODAL_ROW(Class, name) add(app.forms.name, #name);
    RQ_FORMS(RQ_MODAL_ROW)
#undef RQ_MODAL_ROW
    ASSERT_EQ(rows.size(), 16) << "every modal screen of the assistant";
    TFmessage *message = app.forms.Fmessage;
    // Builds a setUp that shows either the yes/no pair or OK alone, so the same message box is
    // tested both as a plain message and as a question.
    const auto buttons = [message](bool question) {
        return [message, question] {
            message->BtnSim->setVisible(question);
            message->BtnNao->setVisible(question);
            message->BtnOk->setVisible(!question);
        };
    };
    // Questions end with No on Escape or close: the yes/no box always, and the message box when it
    // is asking. Every other modal keeps mrNone and must stay open.
    for (Row &row : rows) {
        if (row.screen == app.forms.msgSimNao)
            row.answer = rq::gui::mrNo;
        if (row.screen == message)
            row.setUp = buttons(false);
    }
    rows.append({u"Fmessage asking"_s, message, rq::gui::mrNo, buttons(true)});
    app.modals.answerAll(-1); // only the test's keys and commands reach the screens

    // The screen's timers, which carry its flow on between its events.
    const auto timers = [](QWidget *screen) {
        QList<bool> active;
        for (const QTimer *timer : screen->findChildren<QTimer *>())
            active << timer->isActive();
        return active;
    };
    const std::pair<const char *, std::function<void(QWidget *)>> ways[] = {
        {"Escape", [](QWidget *screen) { QTest::keyClick(screen, Qt::Key_Escape); }},
        {"close", [](QWidget *screen) { screen->close(); }},
    };
    for (const Row &row : rows) {
        for (const auto &[way, leave] : ways) {
            SCOPED_TRACE(row.name.toStdString() + ", " + way);
            row.setUp();
            // Reset, so a result left by the previous way cannot pass as this one's.
            row.screen->setResult(rq::gui::mrNone);
            // The timer states taken before showing let the cleanup stop only the timers that the
            // showing itself started.
            const QList<bool> before = timers(row.screen);
            row.screen->show();
            const QList<bool> shown = timers(row.screen);
            leave(row.screen);
            if (row.answer == rq::gui::mrNone) {
                EXPECT_TRUE(row.screen->isVisible());
                EXPECT_EQ(row.screen->result(), rq::gui::mrNone);
                // A screen that stays must keep its timers exactly as the showing left them:
                // Escape and close neither stop nor start them.
                EXPECT_EQ(timers(row.screen), shown);
            } else {
                EXPECT_FALSE(row.screen->isVisible());
                EXPECT_EQ(row.screen->result(), row.answer);
            }
            row.screen->hide();
            // What the showing started is not left to run on behind a hidden screen.
            const QList<QTimer *> all = row.screen->findChildren<QTimer *>();
            // The before and all lists are matched by index; a timer missing from before reads as
            // inactive through value() and is stopped.
            for (qsizetype i = 0; i < all.size(); ++i) {
                if (!before.value(i))
                    all[i]->stop();
            }
        }
    }
    EXPECT_FALSE(rq::gui::applicationTerminated()) << "nothing ended the run";
}

TEST_F(Dialogs, DialogsFollowTheMovedMainWindow)
{
    app.forms.fp->move(137, 71);
    QPoint at;
    app.modals.answerWith([&](QWidget *modal) {
        at = modal->pos();
        return int(rq::gui::mrOk);
    });
    api->MsgPadrao(u"x"_s, false);
    // (281, 40) is the stage's place inside fp, where the message box stands.
    EXPECT_EQ(at, QPoint(137 + 281, 71 + 40));
    // -1 leaves a screen open: FallDone, shown without ShowModal, still passes through the hook,
    // so its place can be read.
    app.modals.answerAll(-1);
    app.forms.FallDone->show();
    // The success screen stands 11 pixels below fp's top instead of at the stage's 40.
    EXPECT_EQ(app.forms.FallDone->pos(), QPoint(137 + 281, 71 + 11));
    app.forms.FallDone->hide();
}

TEST_F(Dialogs, Screenshots)
{
    app.modals.answerWith([&](QWidget *modal) {
        // The name is chosen in order: the yes/no box, then a message whose bold panel shows, then
        // a question, then a plain message. The stick message is a question with bold words, so it
        // is saved as dialog-negrito.
        const bool bold = app.forms.Fmessage->Panel1->isVisible();
        const bool question = app.forms.Fmessage->BtnSim->isVisible();
        const QString name = qobject_cast<TmsgSimNao *>(modal) ? u"dialog-sim-nao"_s
                             : bold                            ? u"dialog-negrito"_s
                             : question                        ? u"dialog-pergunta"_s
                                                               : u"dialog-mensagem"_s;
        rq::test::saveScreenshot(modal, name);
        return int(rq::gui::mrOk);
    });
    api->MsgPadrao(u"Não foi possível se comunicar com o servidor de atualização"_s, false);
    api->MsgPadrao(u"Deseja realmente cancelar o download?"_s, true);
    api->MsgPadrao(kStickMessage, true, u"Atenção*confirmar*cancelar"_s);
    api->MsgPadraoSimNao(
        u"ATENÇÃO.\r\nHouve um problema na regravação, verifique o cabo USB se tem algum mal "
        u"contato. Caso necessário troque.\r\nTentar novamente o processo ?"_s);
    // Both screens are shown directly rather than through the hook, and captured while open.
    app.forms.FallDone->show();
    rq::test::saveScreenshot(app.forms.FallDone, u"dialog-sucesso"_s);
    app.forms.FallDone->hide();
    app.forms.SystemDone->show();
    rq::test::saveScreenshot(app.forms.SystemDone, u"dialog-encerrando"_s);
}

namespace {

// What a dialog shows of its text: whether all of it fits its area, and whether the
// area and the buttons stand inside the box, the buttons below the text.
struct Shown
{
    bool whole = false;
    bool inTheBox = false;
    QRect dialog; // on the screen
    QPoint box;   // the box's top-left corner on the screen
};

// Measures the rich-text panel when the message box shows bold words, and otherwise the label
// named mensagem, used by the plain box and the yes/no box.
Shown shownOf(QWidget *modal)
{
    Shown shown;
    shown.dialog = modal->geometry();
    QRect area;
    if (auto *message = qobject_cast<TFmessage *>(modal); message && message->Panel1->isVisibleTo(modal)) {
        area = message->Panel1->geometry();
        QTextEdit *text = message->RichText;
        text->document()->documentLayout()->documentSize(); // laid out whole
        shown.whole = text->verticalScrollBar()->maximum() == 0 &&
                      text->document()->size().height() <= text->viewport()->height();
    } else {
        auto *label = modal->findChild<QLabel *>(u"mensagem"_s);
        area = label->geometry();
        // heightForWidth gives the height the wrapped text needs at the label's width; the text is
        // whole when that is no more than the label's height.
        shown.whole = label->heightForWidth(label->width()) <= label->height();
    }
    // Expected only for TFmessage and TmsgSimNao, each of which has its box picture in Image3.
    const auto *box = qobject_cast<TFmessage *>(modal) ? qobject_cast<TFmessage *>(modal)->Image3
                                                       : qobject_cast<TmsgSimNao *>(modal)->Image3;
    shown.box = modal->mapToGlobal(box->pos());
    shown.inTheBox = box->geometry().contains(area) && modal->rect().contains(box->geometry());
    // Each visible image button must lie inside the box and start at or below the text area's
    // bottom edge; a single failing button makes inTheBox false.
    for (auto *button : modal->findChildren<rq::gui::ImageButton *>()) {
        if (button->isVisibleTo(modal))
            shown.inTheBox = shown.inTheBox && box->geometry().contains(button->geometry()) &&
                             button->y() >= area.bottom();
    }
    return shown;
}

} // namespace

TEST_F(Dialogs, EveryLongMessageOfTheFlowsShowsWhole)
{
    enum Kind { Message, Question, Bold, YesNo };
    const struct
    {
        const char *name;
        QString text;
        Kind kind;
    } cases[] = {
        {"mediatek-retry", rq::core::mtkRetryQuestion(), YesNo},
        {"rockchip-failure", rq::core::rockchipOutcome(rq::core::FlashingEnd::Failure).message, Message},
        {"spreadtrum-predetection",
         u"Atenção, é necessário a pre-detecção da porta de comunicação do dispositivo, desconecte qualquer "
         u"dispositivo Vexlan conectado por gentileza."_s,
         Message},
        {"download-integrity",
         u"firmware baixado, porém tivemos alguns problemas, vamos reiniciar o sistema para verificar a "
         u"integridade do firmware"_s,
         Message},
        {"tv-stick-retry", rq::core::stickRetryQuestion(u"16"_s), Bold},
        {"tv-stick-terms", rq::core::stickTermsMessage(), Message},
        {"tv-damaged-stick", rq::core::damagedStickQuestion(), Question},
        {"tv-not-updated", rq::core::tvNotUpdatedMessage(u"0800 000 0000"_s, u"(11) 0000-0000"_s), Message},
        {"tv-refresh", rq::core::TvRefreshQuestion, Question},
        {"notebook-several-sticks", rq::core::kSeveralSticksText, Message},
        // Longer than any of the flows': the letters get smaller where the box can grow no
        // further.
        {"longest",
         QStringList(24, u"Uma linha de texto que ocupa a largura da caixa toda."_s).join(u"\r\n"_s),
         Message},
        {"longest-bold",
         QStringList(24, u"Atenção: uma linha que ocupa a largura da caixa toda."_s).join(u"\r\n"_s), Bold},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Shown shown;
        app.modals.answerWith([&](QWidget *modal) {
            shown = shownOf(modal);
            rq::test::saveScreenshot(modal, u"dialog-long-"_s + QString::fromUtf8(c.name));
            return int(rq::gui::mrOk);
        });
        // Message and Question use the plain box, Bold adds the stick retry's bold words, and
        // YesNo uses the separate yes/no box.
        switch (c.kind) {
        case Message:
        case Question:
            api->MsgPadrao(c.text, c.kind == Question);
            break;
        case Bold:
            api->MsgPadrao(c.text, true, rq::core::StickRetryBoldWords);
            break;
        case YesNo:
            api->MsgPadraoSimNao(c.text);
            break;
        }
        EXPECT_TRUE(shown.whole) << "every line in sight";
        EXPECT_TRUE(shown.inTheBox);
        // A long text may grow the dialog, but its top-left corner stays on the stage.
        EXPECT_EQ(shown.dialog.topLeft(), app.forms.fp->pos() + QPoint(281, 40)) << "over the stage";
    }

    // A short message after them has the box of the design again.
    Shown shown;
    app.modals.answerWith([&](QWidget *modal) {
        shown = shownOf(modal);
        return int(rq::gui::mrOk);
    });
    api->MsgPadrao(u"Radical não encontrado."_s, false);
    // (65, 159) is the box's place within the stage, and 735×592 is the dialog's size for a short
    // message; 592 is also the stage height used by the next test.
    EXPECT_EQ(shown.box, app.forms.fp->pos() + QPoint(281 + 65, 40 + 159));
    EXPECT_EQ(shown.dialog.size(), QSize(735, 592));
}

namespace {

// A flashing screen as its flows show it: 11 pixels below the main window's top, so
// higher than the stage, its title in that strip.
struct FlashingScreenBeneath
{
    // answerAll(-1) comes before show, so the hook leaves the screen open instead of answering it.
    explicit FlashingScreenBeneath(Assistant &assistant)
        : app(assistant)
    {
        // A product name fills the title shown in the strip above the stage.
        screen.NomeProduto->setText(u"Vexlan Mira M6"_s);
        app.modals.answerAll(-1);
        screen.show();
    }

    // The screen's strip that stands above the stage.
    QRect strip() const { return screen.geometry().adjusted(0, 0, 0, -(screen.height() - 29)); }

    // What the user sees: the main window, the screen, the dialog on top.
    QImage seenWith(QWidget *dialog)
    {
        // Paints each window at its offset from fp into one image the size of fp; anything outside
        // fp's rectangle is clipped.
        QImage seen(app.forms.fp->size(), QImage::Format_RGB32);
        QPainter painter(&seen);
        for (QWidget *window :
             {static_cast<QWidget *>(app.forms.fp), static_cast<QWidget *>(&screen), dialog})
            painter.drawPixmap(window->pos() - app.forms.fp->pos(), window->grab());
        return seen;
    }

    Assistant &app;
    // The flashing screens' layout, with nothing to flash.
    struct Bare : rq::gui::RewriterScreen
    {
        using RewriterScreen::RewriterScreen;
        // Reports Running to every supervise call.
        rq::core::FlashVerdict supervise(quint32) override { return rq::core::FlashVerdict::Running; }
    };
    // Initialised after app, which it reads; members are initialised in declaration order.
    Bare screen{app.forms, u"mtk_volume_menos"_s, rq::core::FamilyFlow::MediaTek};
};

} // namespace

TEST_F(Dialogs, OverAFlashingScreenTheDialogCoversWhatOfItStandsAboveTheStage)
{
    FlashingScreenBeneath beneath(app);

    const QPoint stage = app.forms.fp->pos() + QPoint(281, 40);
    for (const bool question : {false, true}) {
        SCOPED_TRACE(question ? "the yes/no dialog" : "the message dialog");
        Shown shown;
        app.modals.answerWith([&](QWidget *modal) {
            // The flashing screen passes through the hook too; -1 keeps it open beneath the
            // dialog.
            if (modal == &beneath.screen)
                return -1;
            shown = shownOf(modal);
            rq::test::saveScreenshot(beneath.seenWith(modal), question ? u"dialog-over-flashing-sim-nao"_s
                                                                       : u"dialog-over-flashing"_s);
            return int(rq::gui::mrOk);
        });
        if (question)
            api->MsgPadraoSimNao(rq::core::mtkRetryQuestion());
        else
            api->MsgPadrao(rq::core::MtkUnplug, false);
        EXPECT_TRUE(shown.dialog.contains(beneath.strip()))
            << "the screen's strip above the stage is covered";
        EXPECT_EQ(shown.dialog.left(), stage.x());
        // 592 is the stage's height, so the dialog reaches at least the stage's last row.
        EXPECT_GE(shown.dialog.bottom(), stage.y() + 592 - 1) << "and all of the stage";
        EXPECT_TRUE(shown.whole);
        EXPECT_TRUE(shown.inTheBox);
        if (!question) {
            EXPECT_EQ(shown.box, stage + QPoint(65, 159)) << "the box stays where it stands over the stage";
        }
    }
}

TEST_F(Dialogs, OverAFlashingScreenTheClosingScreenCoversWhatOfItStandsAboveTheStage)
{
    TSystemDone *closing = app.forms.SystemDone;
    // PageSize is the stage's size, so this is the rectangle the closing screen covers when
    // nothing lies beneath it.
    const QRect stage(app.forms.fp->pos() + QPoint(281, 40), rq::look::PageSize);
    const QPoint box = stage.topLeft() + QPoint(65, 159);
    const QPoint text = stage.topLeft() + QPoint(112, 279);
    const auto onScreen = [closing](QWidget *part) { return closing->mapToGlobal(part->pos()); };

    closing->show();
    EXPECT_EQ(closing->geometry(), stage) << "over the stage alone it covers the stage alone";
    EXPECT_EQ(onScreen(closing->Image3), box);
    closing->hide();

    // A flashing flow that ends the run leaves its screen open beneath.
    FlashingScreenBeneath beneath(app);
    // Ends the run and shows the closing screen; with the flashing screen open, the closing screen
    // must extend upward over its strip.
    api->FecharSistema();
    ASSERT_TRUE(closing->isVisible());
    rq::test::saveScreenshot(beneath.seenWith(closing), u"dialog-encerrando-over-flashing"_s);
    EXPECT_TRUE(closing->geometry().contains(beneath.strip()))
        << "the screen's strip above the stage is covered";
    EXPECT_EQ(closing->geometry().left(), stage.left());
    EXPECT_EQ(closing->geometry().bottom(), stage.bottom()) << "and all of the stage";
    EXPECT_EQ(onScreen(closing->Image3), box) << "the box stays where it stands over the stage";
    EXPECT_EQ(onScreen(closing->Label1), text);
    // The build renders its picture at that size too: a start over a flashing screen
    // draws nothing from the vector pictures.
    const QString background = u"fundo_dialogo@%1x%2"_s.arg(closing->width()).arg(closing->height());
    EXPECT_FALSE(rq::gui::picturesDrawnFromSvg().contains(background)) << background.toStdString();
}
