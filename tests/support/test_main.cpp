// The main() of every test binary: a Qt application (with widgets for the screen
// tests), the offscreen platform unless a display is asked for, and the pt-BR locale
// that the system's texts and number formats are written for.
#include <gtest/gtest.h>

#include <QLocale>

#ifdef RQ_TEST_GUI
#include "system/gui/application.h"
using TestApplication = rq::gui::Application;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
