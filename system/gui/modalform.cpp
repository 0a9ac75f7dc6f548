/*
 * Implements the modal screen. ShowModal runs the dialog's loop unless the run was asked to end.
 * Each showing gets a number; showEvent places the screen over the stage window and runs FormShow.
 * Activation and a timed fallback both call activateOnce, which runs FormActivateOnce at most once
 * per showing. The stage window is one process-wide QPointer, so it reads null once that window is
 * destroyed.
 */
#include "system/gui/modalform.h"

#include "system/gui/application.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace rq::gui {

namespace {

QPointer<QWidget> &stageWindow()
{
    static QPointer<QWidget> window;
    return window;
}

} // namespace

ModalForm::ModalForm(Forms &forms, QSize size, std::optional<int> belowTop)
    : QDialog(nullptr, Qt::FramelessWindowHint | Qt::Dialog)
    , m_forms(forms)
    , m_belowTop(belowTop)
{
    setModal(true);
    // Borderless, but named like the program for the window list and accessibility.
    setWindowTitle(u"Zividezezu Davuvoduvev Quelmora"_s);
    setFixedSize(size);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, rq::look::Page);
    setPalette(palette);
}

int ModalForm::ShowModal()
{
    if (applicationTerminated())
        return mrCancel;
    setResult(mrNone);
    const int result = exec();
    if (applicationTerminated()) {
        hide();
        // A loop left by Terminate keeps the mrNone set before exec, so a screen nobody answered
        // reads as a cancel to its caller.
        return result == mrNone ? mrCancel : result;
    }
    return result;
}

namespace {

// How long a shown screen waits for its activation before it runs its work anyway.
constexpr int ActivationFallbackMs = 100;

} // namespace

void ModalForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    const quint64 showing = ++m_showing;
    placeOverStage();
    FormShow();
    // The fallback carries its showing's number: if it fires after the screen was activated,
    // hidden or shown again (showing 3's timer during showing 4), activateOnce ignores it.
    QTimer::singleShot(ActivationFallbackMs, this, [this, showing] { activateOnce(showing); });
}

bool ModalForm::event(QEvent *event)
{
    const bool handled = QDialog::event(event);
    if (event->type() == QEvent::WindowActivate)
        activateOnce(m_showing);
    return handled;
}

void ModalForm::activateOnce(quint64 showing)
{
    if (showing != m_showing || m_activatedFor == showing || !isVisible())
        return;
    m_activatedFor = showing;
    FormActivateOnce();
}

void ModalForm::setStageWindow(QWidget *window)
{
    stageWindow() = window;
}

void ModalForm::placeOverStage()
{
    const QWidget *main = stageWindow();
    if (main && m_belowTop)
        move(main->x() + StageArea.x(), main->y() + *m_belowTop);
}

void ModalForm::reject()
{
    // QDialog::reject is never called, so mrNone from escapeAnswer leaves the screen open.
    if (const int answer = escapeAnswer(); answer != mrNone)
        done(answer);
}

void ModalForm::paintEvent(QPaintEvent *)
{
    paintBackground(this, m_background, palette().color(QPalette::Window));
}

void ModalForm::setBackground(const QString &artName)
{
    m_background = artName;
    update();
}

} // namespace rq::gui
