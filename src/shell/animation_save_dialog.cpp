// SPDX-License-Identifier: MIT
#include "animation_save_dialog.h"

#include "picture_file.h"
#include "qt_modal.h"
#include "qt_settings_set_aside.h"
#include "save_dialog.h"

#include <QFile>

#include <array>

std::optional<std::string> ChooseAnimationFile(QWidget *window, QtEventLoop &events, const QString &title,
                                               const QString &folder, const QString &suggested)
{
    // Declared before the dialog so that it is destroyed after it: what Qt saves as the dialog
    // goes still lands in the temporary folder.
    const QtSettingsSetAside setAside;
    static constexpr std::array<PictureFormat, 1> Gif{PictureFormat::Gif};
    PictureTypeDialog dialog(window, events, Gif);
    dialog.setWindowTitle(title);
    dialog.setDirectory(folder);
    dialog.setNameFilter(QStringLiteral("GIF animation (*.gif)"));
    dialog.selectFile(suggested);
    // The second test guards first() below, which must not be called on an empty list.
    if (ExecModal(dialog, events) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return QFile::encodeName(dialog.selectedFiles().first()).toStdString();
}
