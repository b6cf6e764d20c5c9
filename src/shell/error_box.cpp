#include "error_box.h"

#include "command_error.h"
#include "qt_modal.h"

#include <QMessageBox>
#include <QStringList>

QString ErrorDetailText(const std::exception &error)
{
    const auto *command = dynamic_cast<const CommandError *>(&error);
    if (!command)
        return {};
    const ErrorDetails &details = command->details();
    QStringList lines;
    const auto add = [&lines](const char *label, const std::string &text) {
        if (!text.empty())
            lines << QLatin1String(label) + QString::fromStdString(text);
    };
    add("File: ", details.path);
    add("Cause: ", details.cause);
    add("Hint: ", details.hint);
    return lines.join(QLatin1Char('\n'));
}

void ShowErrorBox(QWidget *parent, const QString &applicationTitle, const std::exception &error, QtEventLoop &events)
{
    QMessageBox box(QMessageBox::Critical, applicationTitle.left(63), QString::fromUtf8(error.what()) + QLatin1Char('.'),
                    QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDetailedText(ErrorDetailText(error));
    ExecModal(box, events);
}
