#include "system/catalogue/uformSelectModel.h"

#include "system/catalogue/core/udm.h"
#include "system/catalogue/productpicture.h"
#include "system/controller/uVxUtil.h"
#include "system/gui/screenparts.h"
#include "system/startup/FormShow.h"
#include "system/startup/forms.h"
#include "system/startup/uprincipal.h"
#include "system/wizard/uformEulaConfirmaDispositivo.h"

#include <QFocusEvent>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>

using namespace Qt::Literals::StringLiterals;
using namespace rq::gui;

namespace {

// The catalogue row that no list shows; it is reached by its serial suffix only.
const QString UnlistedId = u"158"_s;

const QColor ItemColor(24, 45, 72);

QSize pictureBox()
{
    return {TFSModel::ItemSize.width() - 12, TFSModel::ItemSize.height() - TFSModel::CaptionHeight - 8};
}

// One model: its picture above, its name in the caption strip below, and a gold border
// while the pointer is over it.
class ModelItemDelegate : public QStyledItemDelegate
{
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return TFSModel::ItemSize;
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF frame = QRectF(option.rect).adjusted(1, 1, -1, -1);
        const bool hovered = option.state & QStyle::State_MouseOver;
        painter->setPen(hovered ? QPen(rq::look::Gold, 2) : QPen(ItemColor.lighter(130), 1));
        painter->setBrush(ItemColor);
        painter->drawRoundedRect(frame, 6, 6);

        const QRect pictureArea(option.rect.left() + 6, option.rect.top() + 6, pictureBox().width(),
                                pictureBox().height());
        const QPixmap picture = index.data(Qt::DecorationRole).value<QPixmap>();
        if (!picture.isNull()) {
            const QSize size = picture.deviceIndependentSize().toSize();
            painter->drawPixmap(QRect(QPoint(pictureArea.center().x() - size.width() / 2 + 1,
                                             pictureArea.center().y() - size.height() / 2 + 1),
                                      size),
                                picture);
        }
        const QRect caption(option.rect.left() + 4, option.rect.bottom() - TFSModel::CaptionHeight + 1,
                            option.rect.width() - 8, TFSModel::CaptionHeight - 2);
        painter->setFont(index.data(Qt::FontRole).value<QFont>());
        painter->setPen(hovered ? rq::look::Gold : QColor(rq::look::White));
        painter->drawText(caption, Qt::AlignCenter | Qt::TextWordWrap,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
    }
};

QFont captionFont()
{
    QFont font(rq::look::TextFamily);
    font.setPointSize(7);
    font.setBold(true);
    return font;
}

} // namespace

TFSModel::TFSModel(Forms &forms)
    : PageForm(forms, rq::look::PageSize)
{
    setBackground(u"fundo_pagina"_s);
    Label1 = addTitle(this, u"Selecione seu modelo abaixo:"_s);

    radical = addEdit(this, QRect(22, 56, 620, 36), u"Insira o radical do produto e pressione enter"_s);
    radical->installEventFilter(this);
    connect(radical, &QLineEdit::returnPressed, this, &TFSModel::radicalKeyPress);

    Image1 = addPicture(this, QRect(654, 62, 24, 24), u"ajuda"_s);
    Image1->installEventFilter(this);

    // Four columns and two whole rows: the items and the spacing around them, room for
    // the scroll bar, and the back button clear below.
    const int listWidth = 4 * (ItemSize.width() + ItemSpacing) + ItemSpacing + 24;
    const int listHeight = 2 * (ItemSize.height() + ItemSpacing) + ItemSpacing;
    Liview = new QListWidget(this);
    Liview->setGeometry(22, 100, listWidth, listHeight);
    Liview->setViewMode(QListView::IconMode);
    Liview->setMovement(QListView::Static);
    Liview->setResizeMode(QListView::Adjust);
    Liview->setSpacing(ItemSpacing);
    Liview->setUniformItemSizes(true);
    Liview->setWrapping(true);
    Liview->setSelectionMode(QAbstractItemView::NoSelection);
    Liview->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Liview->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    Liview->setFrameShape(QFrame::NoFrame);
    // Models are chosen with the pointer; the list never holds the focus, so hiding it
    // under the help panel cannot hand the focus to the suffix box, which would empty it.
    Liview->setFocusPolicy(Qt::NoFocus);
    Liview->setMouseTracking(true);
    Liview->viewport()->setAttribute(Qt::WA_Hover);
    Liview->setCursor(Qt::PointingHandCursor);
    Liview->setItemDelegate(new ModelItemDelegate(Liview));
    Liview->setStyleSheet(
        u"QListWidget { background: transparent; }"
        u"QScrollBar:vertical { background: %1; width: 12px; border-radius: 6px; }"
        u"QScrollBar::handle:vertical { background: %2; min-height: 40px; border-radius: 6px; }"
        u"QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        u"QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"_s.arg(
            rq::look::Stage.name(), rq::look::Gold.name()));
    connect(Liview, &QListWidget::itemEntered, this, &TFSModel::LiviewItemMouseEnter);
    connect(Liview, &QListWidget::itemClicked, this, &TFSModel::LiviewItemClick);

    buildHelpPanel();
    setFocusPolicy(Qt::ClickFocus);
    Image4 = addButton(this, backButton(), u"btn_voltar"_s, u"VOLTAR"_s);
    connect(Image4, &ImageButton::clicked, this, &TFSModel::Image4Click);
}

void TFSModel::buildHelpPanel()
{
    iradical = new QFrame(this);
    iradical->setGeometry(Liview->geometry());
    iradical->setStyleSheet(u"QFrame { background-color: %1; border-radius: 8px; }"_s.arg(ItemColor.name()));
    const int width = iradical->width() - 40;
    makeLabel(iradical, u"Como encontrar o radical do produto ?"_s, QRect(20, 14, width, 30),
              rq::look::TitleFamily, 24, rq::look::Gold);
    addText(iradical, u"É possível encontrar o radical na parte traseira do produto."_s,
            QRect(20, 52, width, 24), rq::look::White, 16);
    addPicture(iradical, QRect((iradical->width() - 380) / 2, 88, 380, 214), u"etiqueta_produto"_s);
    addText(
        iradical,
        u"O radical são os ultimos 5 digitos do número de série (S/N) . No exemplo acima o radical é o WU42R"_s,
        QRect(20, 320, width, 48), rq::look::White, 16);
    iradical->hide();
}

void TFSModel::FormShow()
{
    showHelp(false);
    // The page itself takes the focus, so that the suffix box keeps its hint until the
    // user goes into it.
    setFocus();
    exibeproduto();
}

void TFSModel::exibeproduto()
{
    Tdm *dm = forms().dm;
    const TUAPI &api = *forms().UAPI;
    dm->devices.Close();
    dm->devices.Open();
    Liview->clear();
    for (dm->devices.First(); !dm->devices.Eof(); dm->devices.Next()) {
        try {
            if (dm->devicesid.AsString() == UnlistedId)
                continue;
            auto *item = new QListWidgetItem(dm->devicesdescription.AsString());
            item->setData(Qt::DecorationRole,
                          productPicture(api, dm->devicesurl_picture.AsString(), pictureBox()));
            item->setFont(captionFont());
            Liview->addItem(item);
        } catch (const std::exception &) {
            // a row that cannot be shown is left out; the others still are
        }
    }
}

void TFSModel::LiviewItemMouseEnter(QListWidgetItem *item)
{
    forms().dm->devices.Locate(u"description"_s, item->text());
}

void TFSModel::LiviewItemClick(QListWidgetItem *item)
{
    // A click that came without a pointer move over the item (a touch, a click right
    // after the list was built) still confirms the item clicked, not whichever row the
    // list left current.
    LiviewItemMouseEnter(item);
    forms().fp->Fs->ShowScreen(this, forms().acceptcontract);
}

void TFSModel::radicalEnter()
{
    radical->clear();
}

void TFSModel::radicalKeyPress()
{
    const QString typed = radical->text();
    if (typed.size() <= 3)
        return;
    const QString id = forms().UAPI->ReturnIdFromRadical(typed);
    if (id.isEmpty())
        return;
    // Only a model of the chosen type is in the query; a suffix of another type's model
    // finds nothing here.
    if (forms().dm->devices.Locate(u"id"_s, id))
        forms().fp->Fs->ShowScreen(this, forms().acceptcontract);
}

void TFSModel::Image4Click()
{
    forms().UAPI->ReturnBegining(this);
}

bool TFSModel::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Coming back to the window is not going into the box: what was typed stays.
    if (watched == radical && type == QEvent::FocusIn &&
        static_cast<QFocusEvent *>(event)->reason() != Qt::ActiveWindowFocusReason &&
        static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason)
        radicalEnter();
    if (watched == radical || watched == Image1) {
        if (type == QEvent::Enter)
            showHelp(true);
        else if (type == QEvent::Leave)
            showHelp(false);
    }
    return PageForm::eventFilter(watched, event);
}

void TFSModel::showHelp(bool shown)
{
    iradical->setVisible(shown);
    Liview->setVisible(!shown);
}
