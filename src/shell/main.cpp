#include "application_title.h"
#include "main_window.h"
#include "posix_files.h"
#include "qt_clipboard.h"
#include "qt_event_loop.h"
#include "qt_open_dialog.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QtEventLoop events;
    PosixFiles files;
    Backends backends;
    backends.events = &events;
    backends.createClipboard = [] { return std::make_unique<QtClipboard>(); };
    backends.createOpenDialog = [&events](QWidget *window) { return std::make_unique<QtOpenDialog>(window, events); };
    backends.files = &files;
    TForm1 form(backends, ApplicationTitle(QCoreApplication::applicationFilePath()));
    form.show();
    QApplication::exec();
    return 0;
}
