#include "application_title.h"
#include "main_window.h"
#include "qt_event_loop.h"
#include "qt_serial_ports.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QtEventLoop events;
    QtSerialPorts serialPorts;
    Backends backends;
    backends.events = &events;
    backends.serialPorts = &serialPorts;
    TForm1 form(backends, ApplicationTitle(QCoreApplication::applicationFilePath()));
    form.show();
    QApplication::exec();
    return 0;
}
