// SPDX-License-Identifier: MIT
#include "animation_save_dialog.h"

#include "picture_file.h"
#include "qt_modal.h"
#include "qt_settings_set_aside.h"
#include "save_dialog.h"

#include <QFile>

std::optional<std::string> ChooseAnimationFile(QWidget *window, QtEventLoop &events, const QString &title,
                                               const QString &folder, const QString &suggested)
{
    const QtSettingsSetAside setAside;
    const auto isGif = [](const QString &name) {
        return PictureFormatForName(QFile::encodeName(name).toStdString(), PictureFormat::Gif) == PictureFormat::Gif;
    };
    PictureTypeDialog dialog(window, events, isGif, QStringLiteral(".gif"));
    dialog.setWindowTitle(title);
    dialog.setDirectory(folder);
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
