// SPDX-License-Identifier: MIT
#include "error_box.h"

#include "command_error.h"
#include "file_name_text.h"
#include "qt_modal.h"

#include <QEvent>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <new>

namespace {

// On a screen up to 1024 pixels wide Qt lets a message box with a long text
// grow to the screen's full width, and its frame then pushes it over the edge.
// This box keeps its frame on the screen and lets the text wrap within it.
class ErrorBox : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

protected:
    bool event(QEvent *event) override
    {
        const bool handled = QMessageBox::event(event);
        if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)
            keepOnScreen();
        return handled;
    }

private:
    void keepOnScreen()
    {
        const QRect available = screen()->availableGeometry();
        const int frameWidth = frameGeometry().width() - width();
        const int widest = available.width() - std::max(frameWidth, 0);
        if (width() > widest && layout() && layout()->hasHeightForWidth())
            setFixedSize(widest, layout()->totalHeightForWidth(widest));
        const QRect frame = frameGeometry();
        const int left = std::clamp(frame.left(), available.left(),
                                    std::max(available.left(), available.right() + 1 - frame.width()));
        const int top = std::clamp(frame.top(), available.top(),
                                   std::max(available.top(), available.bottom() + 1 - frame.height()));
        if (left != frame.left() || top != frame.top())
            move(pos() + QPoint(left - frame.left(), top - frame.top()));
    }
};

} // namespace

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
    add("File: ", FileNameText(details.path));
    add("Cause: ", details.cause);
    add("Hint: ", details.hint);
    return lines.join(QLatin1Char('\n'));
}

namespace {

std::unique_ptr<ErrorBox> NewErrorBox(QWidget *parent, const QString &applicationTitle, const std::exception &error)
{
    auto box = std::make_unique<ErrorBox>(QMessageBox::Critical, applicationTitle.left(63),
                                          QString::fromUtf8(error.what()) + QLatin1Char('.'), QMessageBox::Ok, parent);
    box->setTextFormat(Qt::PlainText);
    box->setDetailedText(ErrorDetailText(error));
    // "Show Details…" takes the focus when clicked, and a focused push button
    // would take Return for itself: OK stays the one button Return presses.
    QAbstractButton *ok = box->button(QMessageBox::Ok);
    for (QPushButton *button : box->findChildren<QPushButton *>())
        button->setAutoDefault(button == ok);
    box->setDefaultButton(QMessageBox::Ok);
    return box;
}

// Made at start: memory that ran out may leave none to make it.
const CommandError OutOfMemory = OutOfMemoryError();

// Memory that ran out is told in the program's words, not the library's type name.
const std::exception &told(const std::exception &error)
{
    return dynamic_cast<const std::bad_alloc *>(&error) ? OutOfMemory : error;
}

} // namespace

void ShowErrorBox(QWidget *parent, const QString &applicationTitle, const std::exception &error, QtEventLoop &events)
{
    const std::unique_ptr<ErrorBox> box = NewErrorBox(parent, applicationTitle, told(error));
    ExecModal(*box, events);
}

QMessageBox *ShowErrorNote(QWidget *parent, const QString &applicationTitle, const std::exception &error)
{
    QMessageBox *box =
        NewErrorBox(parent, applicationTitle, told(error)).release(); // its parent's, and its own on close
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
    return box;
}
