// SPDX-License-Identifier: MIT
#include "qt_modal.h"

#include "qt_event_loop.h"

#include <QDialog>

int ExecModal(QDialog &dialog, QtEventLoop &events)
{
    if (events.quitRequested())
        return ModalCancelled;
    // With the dialog as context, the connection can't outlive it. Disconnecting after exec keeps
    // a later quit from ending a finished dialog.
    const QMetaObject::Connection ending =
        QObject::connect(&events, &QtEventLoop::quitTaken, &dialog, [&dialog] { dialog.done(ModalCancelled); });
    const int result = dialog.exec();
    QObject::disconnect(ending);
    return result;
}
