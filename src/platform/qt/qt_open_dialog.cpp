// SPDX-License-Identifier: MIT
#include "qt_open_dialog.h"

#include "qt_event_loop.h"
#include "qt_lazy_dialog.h"
#include "qt_modal.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

namespace {

bool isPattern(const QString &name)
{
    return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'));
}

// A pattern in the file-name field lists the files that match it (in any letter
// case). There is no list of file types: Qt shows one again for each new filter.
void showPattern(QFileDialog &dialog, const QString &pattern)
{
    dialog.setNameFilter(pattern);
    dialog.selectFile(pattern);
    for (const char *name : {"fileTypeCombo", "fileTypeLabel"})
        if (auto *widget = dialog.findChild<QWidget *>(QLatin1String(name)))
            widget->hide();
}

// A pattern typed and confirmed with Enter lists its files instead of being
// returned as a name; a name is a pattern only if no file of that name exists.
class PatternFileDialog : public QFileDialog
{
public:
    using QFileDialog::QFileDialog;

protected:
    void accept() override
    {
        const QFileInfo typed(selectedFiles().value(0));
        if (isPattern(typed.fileName()) && !typed.exists()) {
            setDirectory(typed.absolutePath());
            showPattern(*this, typed.fileName());
            return;
        }
        QFileDialog::accept();
    }
};

std::unique_ptr<QFileDialog> newOpenDialog(QWidget *window)
{
    auto dialog = std::make_unique<PatternFileDialog>(window);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setDirectory(QDir::currentPath());
    QDialog *modal = dialog.get();
    // Enter on a typed name ends the dialog but leaves the name completer's popup
    // up, holding the keyboard and the mouse: take it down with the dialog.
    QObject::connect(modal, &QDialog::finished, modal, [modal] {
        for (QCompleter *completer : modal->findChildren<QCompleter *>())
            completer->popup()->hide();
    });
    return dialog;
}

} // namespace

QtOpenDialog::QtOpenDialog(QWidget *window, QtEventLoop &events)
    : m_events(events)
    , m_dialog([window] { return newOpenDialog(window); })
{
}

QtOpenDialog::~QtOpenDialog() = default;

bool QtOpenDialog::execute()
{
    return m_dialog.show([this](QFileDialog &dialog) {
        const QString text = QFile::decodeName(QByteArray::fromStdString(m_fileName));
        if (isPattern(QFileInfo(text).fileName()))
            showPattern(dialog, text);
        else
            dialog.selectFile(text);
        if (ExecModal(dialog, m_events) != QDialog::Accepted)
            return false;
        const QStringList chosen = dialog.selectedFiles();
        if (chosen.isEmpty())
            return false;
        m_fileName = QFile::encodeName(chosen.first()).toStdString();
        // A full path typed in the field goes to its folder too: the next showing
        // starts in the folder the user last went to.
        const QFileInfo file(chosen.first());
        if (file.absoluteDir().exists())
            dialog.setDirectory(file.absolutePath());
        return true;
    });
}
