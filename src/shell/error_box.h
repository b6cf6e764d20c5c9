// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <exception>

class QMessageBox;
class QtEventLoop;
class QWidget;

// The box's more-to-say, one line each: "File: ...", "Cause: ...", "Hint: ...";
// empty when the error tells nothing beyond its message.
QString ErrorDetailText(const std::exception &error);

// The error box: a stop icon, the message and a full stop, one OK button, the
// program's title (at most 63 characters) as its caption, and the details
// behind its "Show Details..." button. Not shown once the program is ending.
void ShowErrorBox(QWidget *parent, const QString &applicationTitle, const std::exception &error, QtEventLoop &events);

// The same box, not modal: what it tells happened beside the command under
// way (a capture), which goes on while it shows. It closes and goes on OK.
QMessageBox *ShowErrorNote(QWidget *parent, const QString &applicationTitle, const std::exception &error);
