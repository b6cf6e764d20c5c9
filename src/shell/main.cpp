// SPDX-License-Identifier: MIT
#include "about.h"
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
    TForm1 form(backends.backends(), ApplicationTitle(QCoreApplication::applicationFilePath()));
    TAboutBox aboutBox(&form);
    form.show();
    QApplication::exec();
    return 0;
}
