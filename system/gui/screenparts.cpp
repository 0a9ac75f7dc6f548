/*
 * Builds the standard controls the screens are made of: each add* function creates a child of the
 * given form, places it at the given rectangle, gives it the shared fonts, colours and style
 * sheets from rq::look and returns it for the screen to keep. Animations are labels that carry a
 * QMovie parented to the label, and showAnimation and restAnimation act on that movie, leaving a
 * label without one otherwise alone. The layout helpers compute fixed rectangles for the bottom
 * strip and the page corners. CircularProgress draws itself and runs its own step timer only
 * between its show and hide events.
 */
#include "system/gui/screenparts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMovie>
#include <QPainter>
#include <QProgressBar>
#include <QTimer>
#include <QtMath>

using namespace Qt::Literals::StringLiterals;

namespace rq::gui {

QFont textFont(int pixelHeight)
{
    QFont font(rq::look::TextFamily);
    font.setPixelSize(pixelHeight);
    return font;
}

QLabel *addTitle(QWidget *form, const QString &text, const QColor &color)
{
    // A 10-pixel margin on the left, top and right: a 720-pixel form gets a 700 x 36 label at (10,
    // 10), in the title family at height 26.
    return makeLabel(form, text, QRect(10, 10, form->width() - 20, 36), rq::look::TitleFamily, 26, color);
}

QLabel *addText(QWidget *form, const QString &text, const QRect &geometry, const QColor &color,
                int pixelHeight, bool bold)
{
    QLabel *label = makeLabel(form, text, geometry, rq::look::TextFamily, pixelHeight, color, bold);
    label->setWordWrap(true);
    // QLabel otherwise centres text vertically; top alignment lets wrapped lines grow downward
    // from the box's top.
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QCheckBox *addCheckBox(QWidget *form, const QString &text, const QRect &geometry)
{
    auto *box = new QCheckBox(text, form);
    box->setGeometry(geometry);
    box->setFont(textFont(15));
    box->setStyleSheet(u"color: white;"_s);
    return box;
}

QLineEdit *addEdit(QWidget *form, const QRect &geometry, const QString &text)
{
    auto *edit = new QLineEdit(text, form);
    edit->setGeometry(geometry);
    edit->setFont(textFont(16));
    // The frame keeps its width in every state, so the text never moves.
    const QColor frame(58, 82, 112);
    // %4 is used twice, so the focus frame and the selection share the gold; the hover frame is
    // the plain frame made 40 percent lighter.
    edit->setStyleSheet(u"QLineEdit { background-color: %1; color: %2; border: 1px solid %3;"
                        u" border-radius: 6px; padding: 0 12px;"
                        u" selection-background-color: %4; selection-color: %5; }"
                        u"QLineEdit:hover { border-color: %6; }"
                        u"QLineEdit:focus { border-color: %4; }"_s.arg(
                            rq::look::Stage.name(), rq::look::White.name(), frame.name(),
                            rq::look::Gold.name(), rq::look::Ink.name(), frame.lighter(140).name()));
    return edit;
}

QComboBox *addDropDown(QWidget *form, const QRect &geometry)
{
    auto *list = new QComboBox(form);
    list->setGeometry(geometry);
    list->setEditable(false);
    list->setFont(textFont(16));
    return list;
}

TransferFigures addTransferFigures(QWidget *form, const QRect &line, const QColor &color)
{
    const int top = line.top(), height = line.height();
    // The time-left box starts at right() - 199 with width 200, so it ends exactly on
    // line.right(); a line at x 10 and 700 wide puts it from 510 to 709.
    TransferFigures figures{
        addText(form, QString(), QRect(line.left(), top, 300, height), color),
        addText(form, QString(), QRect(line.left() + 307, top, 200, height), color),
        addText(form, QString(), QRect(line.right() - 199, top, 200, height), color),
    };
    figures.timeLeft->setAlignment(Qt::AlignRight | Qt::AlignTop);
    return figures;
}

ImageButton *addButton(QWidget *form, const QRect &geometry, const QString &artName, const QString &caption)
{
    auto *button = new ImageButton(form, geometry, artName);
    // With an SVG present the picture carries its own word and the bare button is returned;
    // otherwise a gold plate with the caption covers the whole button.
    if (QFile::exists(u":/art/"_s + artName + u".svg"_s))
        return button;
    // A child of the button, so it moves, hides and shows with it; clicks go through
    // to the button.
    QLabel *plate = makeLabel(button, caption, QRect(QPoint(0, 0), geometry.size()), rq::look::MediumFamily,
                              15, rq::look::Ink, true);
    plate->setAlignment(Qt::AlignCenter);
    // Without this the plate would take the clicks meant for the button.
    plate->setAttribute(Qt::WA_TransparentForMouseEvents);
    plate->setStyleSheet(u"background-color: %1; border-radius: 6px;"_s.arg(rq::look::Gold.name()));
    return button;
}

QLabel *addPicture(QWidget *form, const QRect &geometry, const QString &artName)
{
    auto *picture = new QLabel(form);
    picture->setGeometry(geometry);
    setArtWhenShown(picture, artName);
    return picture;
}

QLabel *addAnimation(QWidget *form, const QRect &geometry, const QString &name)
{
    auto *picture = new QLabel(form);
    picture->setGeometry(geometry);
    // The movie belongs to the label and is not started here, so the animation stays still until
    // showAnimation starts it.
    auto *movie = new QMovie(u":/art/"_s + name + u".gif"_s, QByteArray(), picture);
    movie->setScaledSize(geometry.size());
    picture->setMovie(movie);
    return picture;
}

void showAnimation(QLabel *animation, bool shown)
{
    animation->setVisible(shown);
    if (QMovie *movie = animation->movie()) {
        if (shown)
            movie->start();
        else
            movie->stop();
    }
}

void restAnimation(QLabel *animation)
{
    QMovie *movie = animation->movie();
    if (!movie)
        return;
    movie->stop();
    // A GIF is read one picture after the other and cannot jump ahead: a jump to its last
    // picture would leave the one it stopped on, so it steps there.
    const int last = movie->frameCount() - 1;
    while (movie->currentFrameNumber() < last && movie->jumpToNextFrame()) {
    }
}

QProgressBar *addProgressBar(QWidget *form, const QRect &geometry, const QColor &groove)
{
    auto *bar = new QProgressBar(form);
    bar->setGeometry(geometry);
    // The range makes the value a percentage until a caller sets another maximum.
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    bar->setStyleSheet(
        u"QProgressBar { background-color: %1; border: 1px solid %2; border-radius: 3px; }"
        u"QProgressBar::chunk { background-color: %2; }"_s.arg(groove.name(), rq::look::Gold.name()));
    return bar;
}

QTimer *addTimer(QObject *form, int intervalMs)
{
    auto *timer = new QTimer(form);
    timer->setInterval(intervalMs);
    return timer;
}

QLabel *addBottomBar(QWidget *form)
{
    // Uses the form's own size, whereas bottomBarButton assumes the flow screen size.
    return addPicture(form, QRect(0, form->height() - 70, form->width(), 70), u"barra_inferior"_s);
}

QRect bottomBarButton(QSize size)
{
    // Centred in the 70-pixel strip along the bottom of a flow screen, 15 pixels from
    // its right.
    const QSize screen = rq::look::FlowScreenSize;
    // For a 720 x 620 screen and the 150 x 45 default: x = 720 - 15 - 150 = 555, y = 550 + 25 / 2
    // = 562 (integer division).
    return {QPoint(screen.width() - 15 - size.width(), screen.height() - 70 + (70 - size.height()) / 2),
            size};
}

// At the sizes their pictures are drawn for (the forward button 160 x 40, the round
// back button 48 x 48), so that neither is stretched.
QRect forwardButton(const QWidget *page)
{
    // 520 + 40 / 2 and 516 + 48 / 2 both give 540, so both buttons share one centre line.
    return {QPoint(page->width() - 30 - 160, 520), QSize(160, 40)};
}

QRect backButton()
{
    return {QPoint(30, 516), QSize(48, 48)};
}

void paintWhite(ModalForm *form)
{
    QPalette palette = form->palette();
    palette.setColor(QPalette::Window, rq::look::White);
    form->setPalette(palette);
}

CircularProgress::CircularProgress(QWidget *parent, const QRect &geometry, int stepMs)
    : QWidget(parent)
    , m_step(addTimer(this, stepMs))
{
    setGeometry(geometry);
    // Each tick moves the lit segment one step, wrapping after the last of the 12, and schedules a
    // repaint.
    connect(m_step, &QTimer::timeout, this, [this] {
        m_position = (m_position + 1) % Segments;
        update();
    });
}

void CircularProgress::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The timer runs only while the widget is shown, so a hidden spinner costs no repaints.
    m_step->start();
}

void CircularProgress::hideEvent(QHideEvent *event)
{
    m_step->stop();
    QWidget::hideEvent(event);
}

void CircularProgress::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const qreal side = qMin(width(), height());
    // For a 70-pixel side: ring radius 35 - 7 = 28, dot radius 5.
    const qreal ring = side / 2 - side / 10;
    const qreal dot = side / 14;
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < Segments; ++i) {
        // The segment at the position is full gold; the ones behind it fade out.
        const int behind = (m_position - i + Segments) % Segments;
        QColor color = rq::look::Gold;
        // behind 0 gives 1.0 and behind 4 gives 0.5; from behind 7 on (0.125) all dots sit at the
        // 0.15 floor.
        color.setAlphaF(qMax(0.15, 1.0 - behind / qreal(Segments) * 1.5));
        painter.setBrush(color);
        // Subtracting a quarter turn puts segment 0 at the top; with y pointing down, rising i
        // runs clockwise.
        const qreal angle = 2 * M_PI * i / Segments - M_PI / 2;
        painter.drawEllipse(centre + QPointF(ring * qCos(angle), ring * qSin(angle)), dot, dot);
    }
}

} // namespace rq::gui
