/*
 * Builds the borderless main window and starts the run. The constructor lays out the background
 * picture, the stage, the PC-facts labels, the hidden test-mode banner and the minimise and close
 * buttons. The first non-spontaneous show fills those labels from UAPI, starts Rel and puts
 * UpdateSystem in the stage. Two filters handle input: an application-wide one routes key presses
 * to the test-mode chord check, and one on the background picture drags the window.
 */
#include "system/startup/uprincipal.h"

#include "rq_settings.h"
#include "system/controller/uVxUtil.h"
#include "system/gui/application.h"
#include "system/gui/modalform.h"
#include "system/report/ulog.h"
#include "system/selfupdate/UupdateSystem.h"
#include "system/startup/FormShow.h"
#include "system/startup/forms.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QScreen>
#include <QWindow>

using namespace Qt::Literals::StringLiterals;

namespace rq::gui {

// The application-wide shortcut handler. It stays dormant until the first key press
// reaches the main window or one of its pages, as the window's own shortcut event
// installs it; from then on it sees every key press of the program, the modal
// screens' included.
class TestModeChordFilter : public QObject
{
  public:
    // Parented to the main window, so it is deleted with it; installing it on qApp lets it see the
    // events of every object in the application.
    explicit TestModeChordFilter(Tfp *main)
        : QObject(main)
        , m_main(main)
    {
        qApp->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget)
            return false;
        // The first key press whose widget lies in the main window arms the filter for good; key
        // presses in other windows before that are never checked.
        if (!m_installed && widget->window() == m_main)
            m_installed = true; // FormShortCut
        if (!m_installed)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        bool handled = false;
        // The main window decides; a true handled swallows the key, so the focused widget never
        // receives the chord.
        m_main->AppShortCut(key->key(), key->modifiers(), handled);
        return handled;
    }

  private:
    Tfp *m_main;
    bool m_installed = false;
};

} // namespace rq::gui

namespace {

using rq::gui::makeLabel;

using rq::look::Gold;
using rq::look::White;

} // namespace

// A parentless, frameless top-level window of a fixed 1022 by 638 pixels, filled with the stage
// colour and given white text.
Tfp::Tfp(Forms &forms)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Window)
    , m_forms(forms)
{
    setWindowTitle(u"Devoriduru Quelmora"_s);
    setFixedSize(1022, 638);
    QFont font(rq::look::TextFamily);
    font.setBold(true);
    setFont(font);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, rq::look::Stage);
    palette.setColor(QPalette::WindowText, White);
    setPalette(palette);
    setAutoFillBackground(true);

    const QRect stageArea = rq::gui::StageArea;
    rq::gui::ModalForm::setStageWindow(this);
    ImgFullScreen = new QLabel(this);
    // The picture covers the whole window and is drawn around the stage area; its events go
    // through eventFilter so the window can be dragged.
    ImgFullScreen->setGeometry(0, 0, 1022, 638);
    // The stage covers two thirds of the background for the whole run.
    rq::gui::setArtAround(ImgFullScreen, u"fundo_principal"_s, stageArea);
    ImgFullScreen->installEventFilter(this);

    panelStage = new QFrame(this);
    panelStage->setGeometry(stageArea);
    panelStage->setFrameShape(QFrame::NoFrame);
    QPalette stage = panelStage->palette();
    stage.setColor(QPalette::Window, rq::look::Stage);
    panelStage->setPalette(stage);
    panelStage->setAutoFillBackground(true);

    const QString medium = rq::look::MediumFamily;
    Windows = makeLabel(this, QString(), QRect(59, 266, 166, 71), medium, 14, Gold, true);
    Windows->setWordWrap(true);
    cpu = makeLabel(this, QString(), QRect(59, 365, 166, 84), medium, 12, White);
    cpu->setWordWrap(true);
    cpu->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Windows->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    memoria = makeLabel(this, u"memo"_s, QRect(59, 466, 166, 18), medium, 12, White);
    disk = makeLabel(this, u"dico"_s, QRect(59, 487, 166, 18), medium, 12, White);
    diskfree = makeLabel(this, u"free"_s, QRect(59, 508, 166, 18), medium, 12, White);
    versao = makeLabel(this, QString(), QRect(0, 622, 50, 16), rq::look::TextFamily, 10, White);
    lprotocolo = makeLabel(this, QString(), QRect(51, 618, 225, 18), rq::look::TitleFamily, 12, Gold);

    Lhomologacao = new rq::gui::GradientLabel(this, u"MODO HOMOLOGAÇÃO"_s, QRect(59, 536, 159, 18),
                                              QColor(220, 20, 20), QColor(0, 0, 0));
    QFont banner(rq::look::TextFamily);
    banner.setPixelSize(11);
    banner.setBold(true);
    Lhomologacao->setFont(banner);
    Lhomologacao->hide();

    Bmin = new rq::gui::ImageButton(this, QRect(952, 2, 32, 32), u"btn_minimizar"_s);
    Bmin->setToolTip(u"Minimizar"_s);
    connect(Bmin, &rq::gui::ImageButton::clicked, this, &Tfp::BminClick);
    Bclose = new rq::gui::ImageButton(this, QRect(982, 2, 32, 32), u"btn_fechar"_s);
    Bclose->setToolTip(u"Fechar"_s);
    connect(Bclose, &rq::gui::ImageButton::clicked, this, &Tfp::BcloseClick);

    // Centres the window on the primary screen: a 1920 by 1080 screen has its centre at (959, 539)
    // and the window's is (510, 318), so the top-left lands at (449, 221); with no primary screen
    // the window keeps its default position.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());

    m_chord = new rq::gui::TestModeChordFilter(this);
    // FormCreate runs inside the same Application::Guard wrapper that CreateForms uses for each
    // object.
    rq::gui::Application::Guard([this] { FormCreate(); });
}

Tfp::~Tfp()
{
    delete Fs;
}

void Tfp::FormCreate()
{
    Fs = new TScreen;
}

void Tfp::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Minimising and restoring shows the window again; the run starts only once.
    if (m_shown || event->spontaneous())
        return;
    // Set before FormShow, so a show event raised from inside it cannot start a second run.
    m_shown = true;
    FormShow();
}

void Tfp::FormShow()
{
    // Rel gets a callback that asks UAPI for the run facts; the lambda holds UAPI's pointer as it
    // stands at this moment.
    if (m_forms.Rel)
        m_forms.Rel->inicializar([api = m_forms.UAPI] { return api->runFacts(); });
    TUAPI *api = m_forms.UAPI;
    // Without UAPI the labels keep only their captions and units, e.g. "Memória:  MB".
    Windows->setText(api ? api->OSInfo() : QString());
    cpu->setText(u"CPU: "_s + (api ? api->InfoCpu : QString()));
    memoria->setText(u"Memória: "_s + (api ? api->InfoMemoria : QString()) + u" MB"_s);
    disk->setText(u"Cap do Disco : "_s + (api ? api->InfoDiscoCapacidade : QString()) + u" GB"_s);
    diskfree->setText(u"Disco livre: "_s + (api ? api->InfoDiscoFree : QString()) + u" GB"_s);
    versao->setText(api ? api->ExecVersion() : QString());
    // The run's first page is the self-update screen; without it the stage stays empty.
    if (m_forms.UpdateSystem)
        Fs->ShowScreen(panelStage, m_forms.UpdateSystem);
}

void Tfp::BcloseClick()
{
    // Closing goes through UAPI's FecharSistema rather than close(); without UAPI the button does
    // nothing.
    if (m_forms.UAPI)
        m_forms.UAPI->FecharSistema();
}

void Tfp::BminClick()
{
    showMinimized();
}

void Tfp::AppShortCut(int key, Qt::KeyboardModifiers modifiers, bool &handled)
{
    // Parsed once from the build setting on the first call; a setting that parses to no key leaves
    // the chord off.
    static const QKeySequence chord =
        QKeySequence::fromString(QString::fromUtf8(rq::settings::testModeChord));
    // Only the sequence's first key is compared, and the modifiers must match exactly: a
    // Ctrl+Shift+H chord does not fire if Alt is also held.
    if (chord.isEmpty() || QKeyCombination(modifiers, Qt::Key(key)) != chord[0])
        return;
    if (m_forms.UAPI)
        m_forms.UAPI->DoHomologacao();
    handled = true;
}

bool Tfp::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != ImgFullScreen)
        return QWidget::eventFilter(watched, event);
    // A mouse event only for the mouse's own types: the picture gets every other kind.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // Every button press on the picture is consumed, left button or not.
        ImgFullScreenMouseDown(static_cast<QMouseEvent *>(event));
        return true;
    case QEvent::MouseMove:
        // Manual drag: the window moves by the pointer's travel since the last event, e.g. from
        // (100, 100) to (105, 98) moves it 5 right and 2 up, and the new point becomes the
        // reference.
        if (const auto *mouse = static_cast<QMouseEvent *>(event);
            m_dragFrom && (mouse->buttons() & Qt::LeftButton)) {
            const QPoint now = mouse->globalPosition().toPoint();
            move(pos() + now - *m_dragFrom);
            m_dragFrom = now;
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        m_dragFrom.reset();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void Tfp::ImgFullScreenMouseDown(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The window system moves the window while the button is held; where it cannot
    // (the offscreen platform), the window follows the pointer itself.
    QWindow *window = windowHandle();
    // Once a system move starts, m_dragFrom stays empty and move events fall through to the base
    // class.
    if (window && window->startSystemMove())
        return;
    m_dragFrom = event->globalPosition().toPoint();
}
