/*
 * Builds the message dialog and the layout that refits it each time it is shown. TFmessage shows
 * either a wrapped label or a rich-text panel with bold words in the same place. DialogLayout
 * records the design geometry of the box, title, texts and buttons once. Each fit first stretches
 * the dialog upward over any visible modal form that starts above it. It then lets the shown text
 * grow the box within the margin room, shrinking its letters when needed, and redraws the box
 * picture to the new height. FormShow runs fit and then, for the rich text, centreVertically.
 */
#include "system/dialogs/Umsgform.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextOption>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;
using rq::gui::ImageButton;
using rq::gui::makeLabel;
using rq::look::Gold;

// Creates the box picture and the gold title at fixed design positions, both parented to the
// dialog. They are handed back through the reference parameters so the caller keeps them as
// members.
void addDialogBox(QWidget *dialog, QLabel *&box, QLabel *&title)
{
    box = new QLabel(dialog);
    box->setGeometry(65, 159, 605, 274);
    rq::gui::setArtWhenShown(box, u"caixa_dialogo"_s);
    title = makeLabel(dialog, u"Zividezezu Davuvoduvev Quelmora"_s, QRect(208, 179, 330, 28),
                      rq::look::TitleFamily, 21, rq::look::Gold);
}

namespace {

// The dialog's box keeps this far from its edges however far it grows.
constexpr int BoxMargin = 10;
// A text that does not fit the grown box gets smaller letters, down to these.
constexpr int SmallestPixelHeight = 11;

// The box picture grown to `height`: its title band at the top and its button band at
// the bottom as they are drawn, the body between them drawn out.
QPixmap boxPicture(const QSize &design, int height)
{
    // A height at or below the design height returns the drawn picture unchanged. For a 605 by 274
    // design grown to 320: split is 137 and extra is 46. Rows 0 to 137 are copied, row 137 is
    // stretched over 137 to 183, and rows 137 to 274 are drawn at 183 to 320.
    const QPixmap drawn = rq::gui::artPixmap(u"caixa_dialogo"_s, design);
    if (drawn.isNull() || height <= design.height())
        return drawn;
    const int width = design.width();
    const int split = design.height() / 2; // inside the body, clear of both bands
    const int extra = height - design.height();
    QPixmap grown(width, height);
    grown.fill(Qt::transparent);
    QPainter painter(&grown);
    painter.drawPixmap(QRect(0, 0, width, split), drawn, QRect(0, 0, width, split));
    painter.drawPixmap(QRect(0, split, width, extra), drawn, QRect(0, split, width, 1));
    painter.drawPixmap(QRect(0, split + extra, width, design.height() - split), drawn,
                       QRect(0, split, width, design.height() - split));
    return grown;
}

// Works on a copy of the widget's font, so the family and other settings stay and only the pixel
// size changes.
void setPixelHeight(QWidget *widget, int pixelHeight)
{
    QFont font = widget->font();
    font.setPixelSize(pixelHeight);
    widget->setFont(font);
}

} // namespace

// The height is what the word-wrapped label needs at its current width, so fit measures it after
// resetting the label to its design geometry.
DialogLayout::Text labelText(QLabel *label)
{
    return {label, [label](int pixelHeight) { setPixelHeight(label, pixelHeight); },
            [label] { return label->heightForWidth(label->width()); }};
}

// Every part's design geometry is taken here, once, so each fit starts from the drawn sizes and
// not from the last showing's grown ones.
DialogLayout::DialogLayout(rq::gui::ModalForm *dialog, QLabel *box, QLabel *title, QList<Text> texts,
                           QList<QWidget *> buttons, int pixelHeight)
    : m_dialog(dialog)
    , m_designSize(dialog->size())
    , m_boxPicture(box)
    , m_boxDesign(box->geometry())
    , m_title{title, title->geometry()}
    , m_texts(std::move(texts))
    , m_pixelHeight(pixelHeight)
{
    for (const Text &text : std::as_const(m_texts))
        m_textDesigns.append(text.area->geometry());
    for (QWidget *button : buttons)
        m_buttons.append({button, button->geometry()});
}

// Takes the largest distance by which another visible modal form starts above this dialog. For
// example, a dialog top of 200 and a form top of 150 give 50. The dialog is then made that much
// taller than its design and moved up by it. The return value is added to every part's y, so the
// parts stay where they were on screen.
int reachOverScreensBeneath(rq::gui::ModalForm *dialog, QSize designSize)
{
    const QRect stage = dialog->geometry();
    int above = 0;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget == dialog || !widget->isVisible() || !qobject_cast<rq::gui::ModalForm *>(widget))
            continue;
        const QRect screen = widget->geometry();
        // A form counts only when it overlaps the dialog horizontally and ends below the dialog's
        // top.
        const bool overStage =
            screen.left() < stage.right() && screen.right() > stage.left() && screen.bottom() > stage.top();
        if (overStage && screen.top() < stage.top())
            above = std::max(above, stage.top() - screen.top());
    }
    dialog->setFixedSize(designSize.width(), designSize.height() + above);
    dialog->move(dialog->x(), dialog->y() - above);
    return above;
}

void DialogLayout::fit(QWidget *area)
{
    const int above = reachOverScreensBeneath(m_dialog, m_designSize);
    // The most the box may grow while keeping BoxMargin from both design edges. A dialog drawn 560
    // high with the 274-high box gives 560 − 20 − 274 = 266.
    const int room = m_designSize.height() - 2 * BoxMargin - m_boxDesign.height();
    int extra = 0;
    for (qsizetype i = 0; i < m_texts.size(); ++i) {
        const Text &text = m_texts[i];
        const QRect &design = m_textDesigns[i];
        // Every text is reset to its design geometry and base letter size, so a text hidden this
        // time keeps no shrink from an earlier showing.
        text.area->setGeometry(design);
        text.setPixelHeight(m_pixelHeight);
        if (text.area != area)
            continue;
        int pixelHeight = m_pixelHeight;
        // Letters shrink one pixel at a time while the text needs more than its design height plus
        // room, stopping at SmallestPixelHeight.
        while (text.height() > design.height() + room && pixelHeight > SmallestPixelHeight)
            text.setPixelHeight(--pixelHeight);
        // A text shorter than its design never shrinks the box. A text still too tall at the
        // smallest letters grows the box only by room.
        extra = std::clamp(text.height() - design.height(), 0, room);
    }
    // The box grows about its middle, so the dialog keeps its balance over the stage.
    const int up = extra / 2;
    // An odd extra puts the spare pixel below. An extra of 45 moves the box and the shown text up
    // 22 and the buttons down 23.
    const int down = extra - up;
    const QRect box = m_boxDesign.translated(0, above - up).adjusted(0, 0, 0, extra);
    m_boxPicture->setGeometry(box);
    m_boxPicture->setPixmap(boxPicture(m_boxDesign.size(), box.height()));
    // The title moves with the box's top, so it stays in the title band of the stretched picture.
    m_title.widget->setGeometry(m_title.design.translated(0, above - up));
    for (qsizetype i = 0; i < m_texts.size(); ++i) {
        // Only the shown text moves up and takes the extra height; the others stay at their design
        // places, shifted only by above.
        const bool shown = m_texts[i].area == area;
        m_texts[i].area->setGeometry(
            m_textDesigns[i].translated(0, above - (shown ? up : 0)).adjusted(0, 0, 0, shown ? extra : 0));
    }
    for (const Part &button : std::as_const(m_buttons))
        button.widget->setGeometry(button.design.translated(0, above + down));
}

// Searches the plain text with each line break written as CR LF, then turns the 1-based hit back
// into a document position. The document counts one character per break, so one is subtracted for
// each CR LF before the hit, then adjust. For "ab\ncd" and "cd": the index 4 gives p 5, one break,
// start 3. The merge adds bold and keeps the other formatting. An empty or absent string changes
// nothing.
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
    // The panel takes the plain label's place, so either text fills the same area of the box.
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
    // Filters sit on the editor and on its viewport because eventFilter expects a focus-in on
    // either of them.
    RichText->installEventFilter(this);
    RichText->viewport()->installEventFilter(this);
    // The text fills its panel at whatever height the panel is given.
    auto *fill = new QVBoxLayout(Panel1);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(RichText);
    Panel1->hide();

    BtnNao = new ImageButton(this, QRect(127, 391, 112, 25), u"btn_cancelar"_s);
    BtnOk = new ImageButton(this, QRect(290, 391, 112, 25), u"btn_confirmar"_s);
    BtnSim = new ImageButton(this, QRect(453, 391, 112, 25), u"btn_confirmar"_s);
    connect(BtnNao, &ImageButton::clicked, this, &TFmessage::BtnNaoClick);
    connect(BtnOk, &ImageButton::clicked, this, &TFmessage::BtnOkClick);
    connect(BtnSim, &ImageButton::clicked, this, &TFmessage::BtnSimClick);
    setFocusPolicy(Qt::StrongFocus);

    // The area fit moves and grows is the panel, which the layout then passes to RichText. Its
    // height is measured with the document wrapped to the panel's width less both frames.
    const DialogLayout::Text rich{Panel1, [this](int pixelHeight) { setPixelHeight(RichText, pixelHeight); },
                                  [this] {
                                      QTextDocument *document = RichText->document();
                                      const int frame = 2 * RichText->frameWidth();
                                      document->setTextWidth(Panel1->width() - frame);
                                      // The margin that centred the last showing's text is
                                      // no part of this one's height.
                                      const qreal centring = document->rootFrame()->frameFormat().topMargin();
                                      return int(std::ceil(document->size().height() - centring)) + frame;
                                  }};
    m_layout = std::make_unique<DialogLayout>(this, Image3, Label2, QList{labelText(mensagem), rich},
                                              QList<QWidget *>{BtnNao, BtnOk, BtnSim}, 16);
}

void TFmessage::FormShow()
{
    // showMessage hides one text and shows the other before the dialog opens, so the visible one
    // is the one fitted.
    m_layout->fit(Panel1->isHidden() ? static_cast<QWidget *>(mensagem) : Panel1);
    // Centring comes after fit because it uses the viewport height the grown panel gives.
    if (Panel1->isVisibleTo(this))
        centreVertically(RichText);
    setFocus();
}

// The top margin is zeroed first so the measured height leaves out the last centring. A 137-high
// viewport holding a 57-high document then gets a margin of 40. Text taller than the viewport gets
// 0.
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
        // The focus goes to the dialog and the event is swallowed. Other events and watched
        // objects go on to ModalForm.
        setFocus();
        return true;
    }
    return ModalForm::eventFilter(watched, event);
}

void TFmessage::MakeItBold(QTextEdit *re, const QString &aString)
{
    // showMessage calls this once for each piece of the bold text split at '*', so every piece
    // bolds only its first occurrence.
    boldFirstOccurrence(re, aString, 0);
}
