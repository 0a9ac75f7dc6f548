#pragma once

#include "system/gui/controls.h"
#include "system/gui/modalform.h"

#include <QFrame>
#include <QTextEdit>

// The message dialog: a text with one confirming button, or a confirming and a
// cancelling one, in plain text or in rich text with bold words. The controller fills
// it before every showing; it keeps whatever was set last.
class TFmessage : public rq::gui::ModalForm
{
    Q_OBJECT
  public:
    explicit TFmessage(Forms &forms);

    QLabel *Image3 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *mensagem = nullptr;
    QFrame *Panel1 = nullptr;
    QTextEdit *RichText = nullptr;
    rq::gui::ImageButton *BtnNao = nullptr;
    rq::gui::ImageButton *BtnOk = nullptr;
    rq::gui::ImageButton *BtnSim = nullptr;

    void BtnSimClick() { setModalResult(rq::gui::mrYes); }
    void BtnNaoClick() { setModalResult(rq::gui::mrNo); }
    void BtnOkClick() { setModalResult(rq::gui::mrOk); }

    // Makes the first occurrence of `aString` in `re` bold.
    void MakeItBold(QTextEdit *re, const QString &aString);

  protected:
    void FormShow() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// The dialog box shared by the message dialogs: the dark-blue box with the title.
void addDialogBox(QWidget *dialog, QLabel *&box, QLabel *&title);

// Moves the text of `text` down to the middle of its box, as a label centres its own.
void centreVertically(QTextEdit *text);

// Bolds `aString` in `re`: its first occurrence in the text in which a line break
// stands as CR LF, mapped back to the control, which counts each line break as one
// character, and moved `adjust` characters to the left.
void boldFirstOccurrence(QTextEdit *re, const QString &aString, int adjust);
