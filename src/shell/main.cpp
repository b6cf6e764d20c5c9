// SPDX-License-Identifier: MIT
#include "application_title.h"
#include "main_window.h"
#include "real_backends.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    // Lets the desktop match the window with its menu entry and AppStream data.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.corvane.Corvane"));
    RealBackends backends;
    MainWindow window(backends.backends(), ApplicationTitle(QCoreApplication::applicationFilePath()));
    window.show();
    QApplication::exec();
    return 0;
}
