#include "system/gui/modalform.h"

#include "system/gui/application.h"

using namespace Qt::Literals::StringLiterals;

namespace rq::gui {

ModalForm::ModalForm(Forms &forms, int width, int height)
    : QDialog(nullptr, Qt::FramelessWindowHint | Qt::Dialog)
    , m_forms(forms)
{
    setModal(true);
    // Borderless, but named like the program for the window list and accessibility.
    setWindowTitle(u"Zividezezu Davuvoduvev Quelmora"_s);
    setFixedSize(width, height);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, PageColor);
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
        return result == mrNone ? mrCancel : result;
    }
    return result;
}

void ModalForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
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
