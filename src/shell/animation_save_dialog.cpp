// SPDX-License-Identifier: MIT
#include "animation_save_dialog.h"

#include "qt_modal.h"
#include "qt_settings_set_aside.h"

#include <QFile>
#include <QFileDialog>

std::optional<std::string> ChooseAnimationFile(QWidget *window, QtEventLoop &events, const QString &folder,
                                               const QString &suggested)
{
    const QtSettingsSetAside setAside;
    QFileDialog dialog(window, QStringLiteral("Save as animation"), folder);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("GIF animation (*.gif)"));
    dialog.setDefaultSuffix(QStringLiteral("gif"));
    dialog.selectFile(suggested);
    if (ExecModal(dialog, events) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return QFile::encodeName(dialog.selectedFiles().first()).toStdString();
}
