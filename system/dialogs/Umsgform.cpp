#include "system/dialogs/Umsgform.h"

#include "system/startup/uprincipal.h"
#include <QEvent>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextOption>

using namespace Qt::Literals::StringLiterals;
using rq::gui::ImageButton;
using rq::gui::makeLabel;
using rq::look::Gold;

void addDialogBox(QWidget *dialog, QLabel *&box, QLabel *&title)
{
    box = new QLabel(dialog);
    box->setGeometry(65, 159, 605, 274);
    rq::gui::setArtWhenShown(box, u"caixa_dialogo"_s);
    title = makeLabel(dialog, u"Zividezezu Davuvoduvev Quelmora"_s, QRect(208, 179, 330, 28),
                      rq::look::TitleFamily, 21, rq::look::Gold);
}

void boldFirstOccurrence(QTextEdit *re, const QString &aString, int adjust)
{
    if (aString.isEmpty())
        return;
    const QString text = re->toPlainText().replace(u'\n', u"\r\n"_s);
    const qsizetype p = text.indexOf(aString) + 1; // 1-based
    if (p <= 0)
        return;
    const qsizetype breaksBefore = QStringView(text).left(p - 1).count(u"\r\n"_s);
    QTextCursor cursor(re->document());
    cursor.setPosition(int(p - 1 - breaksBefore - adjust));
    cursor.setPosition(int(p - 1 - breaksBefore - adjust + aString.size()), QTextCursor::KeepAnchor);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.mergeCharFormat(bold);
}

TFmessage::TFmessage(Forms &forms)
    : ModalForm(forms, rq::look::PageSize)
{
    setBackground(u"fundo_dialogo"_s);
    addDialogBox(this, Image3, Label2);

    mensagem =
        makeLabel(this, QString(), QRect(99, 226, 521, 137), rq::look::TitleFamily, 16, rq::look::White);
    mensagem->setObjectName(u"mensagem"_s);
    mensagem->setAlignment(Qt::AlignCenter);
    mensagem->setWordWrap(true);

    // The text with bold words stands where the plain one does, and looks like it.
    Panel1 = new QFrame(this);
    Panel1->setGeometry(mensagem->geometry());
    Panel1->setFrameShape(QFrame::NoFrame);
    RichText = new QTextEdit(Panel1);
    RichText->setGeometry(Panel1->rect());
    RichText->setObjectName(u"RichText"_s);
    RichText->setReadOnly(true);
    RichText->setFrameShape(QFrame::NoFrame);
    RichText->setFocusPolicy(Qt::ClickFocus); // not reached with the tab key
    RichText->setTextInteractionFlags(Qt::NoTextInteraction);
    RichText->setContextMenuPolicy(Qt::NoContextMenu);
    RichText->setStyleSheet(u"QTextEdit { background: transparent; color: white; }"_s);
    RichText->viewport()->setAutoFillBackground(false);
    RichText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    RichText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Every paragraph centred: an alignment set on the text after it was filled would
    // reach only the paragraph under the cursor.
    QTextOption centred = RichText->document()->defaultTextOption();
    centred.setAlignment(Qt::AlignHCenter);
    RichText->document()->setDefaultTextOption(centred);
    QFont font(rq::look::TitleFamily);
    font.setPixelSize(16);
    RichText->setFont(font);
    RichText->installEventFilter(this);
    RichText->viewport()->installEventFilter(this);
    Panel1->hide();

    BtnNao = new ImageButton(this, QRect(127, 391, 112, 25), u"btn_cancelar"_s);
    BtnOk = new ImageButton(this, QRect(290, 391, 112, 25), u"btn_confirmar"_s);
    BtnSim = new ImageButton(this, QRect(453, 391, 112, 25), u"btn_confirmar"_s);
    connect(BtnNao, &ImageButton::clicked, this, &TFmessage::BtnNaoClick);
    connect(BtnOk, &ImageButton::clicked, this, &TFmessage::BtnOkClick);
    connect(BtnSim, &ImageButton::clicked, this, &TFmessage::BtnSimClick);
    setFocusPolicy(Qt::StrongFocus);
}

void TFmessage::FormShow()
{
    placeOverStage(this, forms());
    if (Panel1->isVisibleTo(this))
        centreVertically(RichText);
    setFocus();
}

void centreVertically(QTextEdit *text)
{
    QTextDocument *document = text->document();
    QTextFrame *root = document->rootFrame();
    QTextFrameFormat format = root->frameFormat();
    format.setTopMargin(0);
    root->setFrameFormat(format);
    document->setTextWidth(text->viewport()->width());
    const qreal free = text->viewport()->height() - document->size().height();
    format.setTopMargin(qMax<qreal>(0, free / 2));
    root->setFrameFormat(format);
}

bool TFmessage::eventFilter(QObject *watched, QEvent *event)
{
    // RichTextEnter: the text never keeps the focus, so no caret stands in it.
    if ((watched == RichText || watched == RichText->viewport()) && event->type() == QEvent::FocusIn) {
        setFocus();
        return true;
    }
    return ModalForm::eventFilter(watched, event);
}

void TFmessage::MakeItBold(QTextEdit *re, const QString &aString)
{
    boldFirstOccurrence(re, aString, 0);
}
