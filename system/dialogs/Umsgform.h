#pragma once

#include "system/gui/controls.h"
#include "system/gui/modalform.h"

#include <QFrame>
#include <QTextEdit>

#include <functional>
#include <memory>

// How the message dialogs lay out their box for one showing. The design's box holds a
// text of a few lines; a longer one grows the box up and down alike, as far as the
// dialog allows, and past that the letters get smaller, so that no line of a message
// or a question is cut off. Where a screen beneath the dialog stands higher than the
// stage (the flashing screens do), the dialog reaches up to that screen's top, so that
// no strip of it stays in sight above the dialog.
class DialogLayout
{
  public:
    // A text area of the dialog: how its letters are sized, and how high its text is at
    // its width for the letters of now.
    struct Text
    {
        QWidget *area = nullptr;
        std::function<void(int pixelHeight)> setPixelHeight;
        std::function<int()> height;
    };

    // The parts where the form's design places them, the text areas' letters at
    // `pixelHeight`.
    DialogLayout(rq::gui::ModalForm *dialog, QLabel *box, QLabel *title, QList<Text> texts,
                 QList<QWidget *> buttons, int pixelHeight);

    // Lays the parts out over the stage for the text shown now, in `area`.
    void fit(QWidget *area);

  private:
    struct Part
    {
        QWidget *widget = nullptr;
        QRect design;
    };
    rq::gui::ModalForm *m_dialog;
    QSize m_designSize;
    QLabel *m_boxPicture;
    QRect m_boxDesign;
    Part m_title;
    QList<Text> m_texts;
    QList<QRect> m_textDesigns;
    QList<Part> m_buttons;
    int m_pixelHeight;
};

// Where a visible screen beneath `dialog` stands higher than the stage (the flashing
// screens do), the dialog reaches up from `designSize` to that screen's top, so that no
// strip of it stays in sight above the dialog. Returns how far: the dialog's parts go
// that much down to stay where they stand over the stage.
int reachOverScreensBeneath(rq::gui::ModalForm *dialog, QSize designSize);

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
    // A question is answered as its CANCELAR; a message waits for its CONFIRMAR.
    int escapeAnswer() const override { return BtnNao->isVisibleTo(this) ? rq::gui::mrNo : rq::gui::mrNone; }
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    std::unique_ptr<DialogLayout> m_layout;
};

// The dialog box shared by the message dialogs: the dark-blue box with the title.
void addDialogBox(QWidget *dialog, QLabel *&box, QLabel *&title);

// Moves the text of `text` down to the middle of its box, as a label centres its own.
void centreVertically(QTextEdit *text);

// A plain message label as a text area of a DialogLayout.
DialogLayout::Text labelText(QLabel *label);

// Bolds `aString` in `re`: its first occurrence in the text in which a line break
// stands as CR LF, mapped back to the control, which counts each line break as one
// character, and moved `adjust` characters to the left.
void boldFirstOccurrence(QTextEdit *re, const QString &aString, int adjust);
