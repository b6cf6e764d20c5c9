// SPDX-License-Identifier: MIT
#include "application_start.h"
#include "application_title.h"
#include "demo_device.h"
#include "error_output.h"
#include "history_store.h"
#include "main_window.h"
#include "qt_event_loop.h"
#include "qt_stop_signals.h"
#include "real_backends.h"
#include "tool_start.h"
#include "window_options.h"
#include "window_settings.h"

#include <csignal>
#include <cstdlib>
#include <memory>

int main(int argc, char *argv[])
{
    // Read before Qt opens a display: --help and --version need none.
    WindowOptions options;
    if (const std::optional<int> done =
            ReadCommandLine(argc, argv, "corvane", CORVANE_VERSION, &ParseWindowOptions, &WindowHelp, options))
        return *done;

    const std::unique_ptr<QApplication> application = StartApplication(argc, argv);
    // Lets the desktop match the window with its menu entry and AppStream data;
    // under Wayland it is the window's app id.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.corvane.Corvane"));
    // The settings stay the user's, whatever the demo does with the ports.
    const std::string configHome = ConfigHome(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
    DemoDevice demo;
    if (options.demo) {
        const DemoDevice::Start start = demo.start();
        if (!start.started()) {
            WriteErrorOutput("corvane: " + start.failure.toStdString() + "\n");
            return 1;
        }
        WriteErrorOutput("Demo: Com2 is a simulated calculator on " + start.device.toStdString()
                         + ".\nChoose IOGray (Alt+G) or IOWandB (Alt+W) to receive its screen; Escape stops a "
                           "capture.\n");
    }
    // The demo's ports are in a folder of its own.
    RealBackends backends(options.demo ? demo.configHome() : configHome);
    // Ended by a signal, the program ends as Quit ends it: a waiting capture
    // stops and lets its port and lock files go, and the window goes with its
    // drag folder. The exit status still tells which signal it was.
    const QtStopSignals stops({SIGTERM, SIGHUP, SIGINT}, [&backends] { backends.events().postQuitRequest(); });
    {
        MainWindow window(backends.backends(), ApplicationTitle(QCoreApplication::applicationFilePath()));
        window.keepSettingsIn(WindowSettingsFile(configHome));
        window.keepHistoryIn(DataHome(std::getenv("XDG_DATA_HOME"), std::getenv("HOME")));
        window.show();
        window.showScreenFiles(options.files);
        // A quit taken in a start-up error box ended only that box's loop:
        // the main loop has not begun, and would never end.
        if (!backends.events().quitRequested())
            QApplication::exec();
    }
    return stops.taken() != 0 ? 128 + stops.taken() : 0;
}
