// SPDX-License-Identifier: MIT
#include "application_title.h"
#include "main_window.h"
#include "qt_event_loop.h"
#include "qt_stop_signals.h"
#include "real_backends.h"

#include <QApplication>

#include <csignal>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    // Lets the desktop match the window with its menu entry and AppStream data.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.corvane.Corvane"));
    RealBackends backends;
    // Ended by a signal, the program ends as Quit ends it: a waiting capture
    // stops and lets its port and lock files go, and the window goes with its
    // drag folder. The exit status still tells which signal it was.
    const QtStopSignals stops({SIGTERM, SIGHUP, SIGINT}, [&backends] { backends.events().postQuitRequest(); });
    int status = 0;
    {
        MainWindow window(backends.backends(), ApplicationTitle(QCoreApplication::applicationFilePath()));
        window.show();
        QApplication::exec();
    }
    if (stops.taken() != 0)
        status = 128 + stops.taken();
    return status;
}
