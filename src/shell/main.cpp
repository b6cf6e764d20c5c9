#include "about.h"
#include "application_title.h"
#include "main_window.h"
#include "qt_event_loop.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QtEventLoop events;
    Backends backends;
    backends.events = &events;
    TForm1 form(backends, ApplicationTitle(QCoreApplication::applicationFilePath()));
    TAboutBox aboutBox(&form);
    form.show();
    QApplication::exec();
    return 0;
}
