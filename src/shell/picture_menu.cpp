// SPDX-License-Identifier: MIT
#include "picture_menu.h"

#include "clipboard.h"
#include "image_view.h"
#include "main_window.h"
#include "menu_bar_rows.h"
#include "numbered_name.h"
#include "picture_file.h"
#include "qt_modal.h"
#include "qt_settings_set_aside.h"
#include "save_dialog.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMenu>

PictureMenu::PictureMenu(TForm1 &window, Files &files, Clipboard &clipboard)
    : QObject(&window)
    , m_window(window)
    , m_files(files)
    , m_clipboard(clipboard)
    , m_saveDialog(std::make_unique<SaveDialog>(&window, window.events()))
{
    Menu1 = new QMenu(&window);
    const auto addCommand = [this](const QString &caption, void (PictureMenu::*handler)()) {
        QAction *entry = Menu1->addAction(caption);
        connect(entry, &QAction::triggered, this,
                [this, handler] { m_window.runCommand([this, handler] { (this->*handler)(); }); });
        return entry;
    };
    SavePictureAs1 = addCommand(QStringLiteral("Save picture &as…"), &PictureMenu::SavePictureAs1Click);
    SavePictureAs1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    // The shortcut works in the window, with the menu closed too.
    window.addAction(SavePictureAs1);
    Copy1 = addCommand(QStringLiteral("&Copy"), &PictureMenu::Copy1Click);

    Scale1 = Menu1->addMenu(QStringLiteral("&Scale"));
    auto *scales = new QActionGroup(Scale1);
    for (std::size_t n = 0; n < Scales.size(); ++n) {
        const int scale = Scales[n];
        QAction *entry = Scale1->addAction(QStringLiteral("&%1×").arg(scale));
        entry->setCheckable(true);
        entry->setActionGroup(scales);
        connect(entry, &QAction::triggered, this, [this, scale] { chooseScale(scale); });
        ScaleEntries[n] = entry;
    }
    ScaleEntries[0]->setChecked(true);

    FitWindowToScale1 = addCommand(QStringLiteral("&Fit window to scale"), &PictureMenu::FitWindowToScale1Click);
    SaveEveryCapture1 = addCommand(QStringLiteral("Save e&very capture to…"), &PictureMenu::SaveEveryCapture1Click);
    SaveEveryCapture1->setCheckable(true);
}

PictureMenu::~PictureMenu() = default;

void PictureMenu::popup(const QPoint &where)
{
    Menu1->popup(where);
}

void PictureMenu::chooseScale(int scale)
{
    m_scale = scale;
}

void PictureMenu::SavePictureAs1Click()
{
    const QString suggested = NextNumberedName(QDir(m_saveDialog->folder()).entryList(QDir::Files | QDir::Hidden));
    const std::optional<PictureTarget> target = m_saveDialog->execute(suggested);
    if (!target)
        return;
    SavePicture(m_window.Image1->bitmap(), target->format, m_scale, target->fileName, m_files);
}

void PictureMenu::Copy1Click()
{
    CopyPicture(m_window.Image1->bitmap(), m_scale, m_clipboard);
}

void PictureMenu::FitWindowToScale1Click()
{
    if (m_window.isMaximized() || m_window.isFullScreen())
        m_window.showNormal();
    const int width = ImageBitmap::Width * m_scale;
    const int height = ImageBitmap::Height * m_scale;
    m_window.resize(width, height + m_window.MainMenu1->heightForWidth(width));
}

void PictureMenu::SaveEveryCapture1Click()
{
    if (!m_seriesFolder.isEmpty()) {
        endSeries();
        m_window.stopWaitingCapture();
        return;
    }
    SaveEveryCapture1->setChecked(false);
    const QtSettingsSetAside setAside;
    QFileDialog dialog(&m_window, QStringLiteral("Save every capture to"), QDir::currentPath());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (ExecModal(dialog, m_window.events()) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    m_seriesFolder = dialog.selectedFiles().first();
    SaveEveryCapture1->setChecked(true);
}

void PictureMenu::endSeries()
{
    m_seriesFolder.clear();
    SaveEveryCapture1->setChecked(false);
}

void PictureMenu::saveToSeries()
{
    const QDir folder(m_seriesFolder);
    QString name = folder.filePath(NextNumberedName(folder.entryList(QDir::Files | QDir::Hidden)));
    try {
        SavePicture(m_window.Image1->bitmap(), PictureFormat::Png, m_scale, QFile::encodeName(name).toStdString(),
                    m_files);
    } catch (...) {
        // A series that can't write ends: the next capture would be lost too.
        endSeries();
        throw;
    }
}
