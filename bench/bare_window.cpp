// The start-up benchmark's peer: a bare Qt window of the main window's size and kind
// (borderless, 1022 x 638), and nothing else.
#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window(nullptr, Qt::FramelessWindowHint | Qt::Window);
    window.setWindowTitle(QStringLiteral("bare window"));
    window.setFixedSize(1022, 638);
    window.show();
    return app.exec();
}
