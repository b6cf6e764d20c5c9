// SPDX-License-Identifier: MIT
#include "picture_menu.h"

#include "clipboard.h"
#include "main_window.h"
#include "menu_bar_rows.h"
#include "numbered_name.h"
#include "picture_file.h"
#include "picture_view.h"
#include "qt_modal.h"
#include "qt_settings_set_aside.h"
#include "save_dialog.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMenu>

PictureMenu::PictureMenu(MainWindow &window, Files &files, Clipboard &clipboard)
    : QObject(&window)
    , m_window(window)
    , m_files(files)
    , m_clipboard(clipboard)
    , m_saveDialog(std::make_unique<SaveDialog>(&window, window.events()))
{
    m_menu = new QMenu(&window);
    const auto addCommand = [this](const QString &caption, void (PictureMenu::*handler)()) {
        QAction *entry = m_menu->addAction(caption);
        connect(entry, &QAction::triggered, this,
                [this, handler] { m_window.runCommand([this, handler] { (this->*handler)(); }); });
        return entry;
    };
    Entries &entries = m_entries;
    entries.savePictureAs = addCommand(QStringLiteral("Save picture &as…"), &PictureMenu::savePictureAs);
    entries.savePictureAs->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    // The shortcut works in the window, with the menu closed too.
    window.addAction(entries.savePictureAs);
    entries.copy = addCommand(QStringLiteral("&Copy"), &PictureMenu::copy);

    entries.scale = m_menu->addMenu(QStringLiteral("&Scale"));
    auto *scales = new QActionGroup(entries.scale);
    for (std::size_t n = 0; n < Scales.size(); ++n) {
        const int scale = Scales[n];
        QAction *entry = entries.scale->addAction(QStringLiteral("&%1×").arg(scale));
        entry->setCheckable(true);
        entry->setActionGroup(scales);
        connect(entry, &QAction::triggered, this, [this, scale] { chooseScale(scale); });
        entries.scaleEntries[n] = entry;
    }
    entries.scaleEntries[0]->setChecked(true);

    entries.fitWindowToScale = addCommand(QStringLiteral("&Fit window to scale"), &PictureMenu::fitWindowToScale);
    entries.saveEveryCapture = addCommand(QStringLiteral("Save e&very capture to…"), &PictureMenu::saveEveryCapture);
    entries.saveEveryCapture->setCheckable(true);
}

PictureMenu::~PictureMenu() = default;

void PictureMenu::popup(const QPoint &where)
{
    m_menu->popup(where);
}

void PictureMenu::chooseScale(int scale)
{
    m_scale = scale;
}

void PictureMenu::savePictureAs()
{
    const QString suggested = NextNumberedName(QDir(m_saveDialog->folder()).entryList(QDir::Files | QDir::Hidden));
    const std::optional<PictureTarget> target = m_saveDialog->execute(suggested);
    if (!target)
        return;
    SavePicture(m_window.pictureView()->bitmap(), target->format, m_scale, target->fileName, m_files);
}

void PictureMenu::copy()
{
    CopyPicture(m_window.pictureView()->bitmap(), m_scale, m_clipboard);
}

void PictureMenu::fitWindowToScale()
{
    if (m_window.isMaximized() || m_window.isFullScreen())
        m_window.showNormal();
    const int width = ImageBitmap::Width * m_scale;
    const int height = ImageBitmap::Height * m_scale;
    m_window.resize(width, height + m_window.menuRows()->heightForWidth(width));
}

void PictureMenu::saveEveryCapture()
{
    if (!m_seriesFolder.isEmpty()) {
        endSeries();
        m_window.stopWaitingCapture();
        return;
    }
    m_entries.saveEveryCapture->setChecked(false);
    const QtSettingsSetAside setAside;
    QFileDialog dialog(&m_window, QStringLiteral("Save every capture to"), QDir::currentPath());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (ExecModal(dialog, m_window.events()) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    m_seriesFolder = dialog.selectedFiles().first();
    m_entries.saveEveryCapture->setChecked(true);
}

void PictureMenu::endSeries()
{
    m_seriesFolder.clear();
    m_entries.saveEveryCapture->setChecked(false);
}

void PictureMenu::saveToSeries()
{
    const QDir folder(m_seriesFolder);
    QString name = folder.filePath(NextNumberedName(folder.entryList(QDir::Files | QDir::Hidden)));
    try {
        SavePicture(m_window.pictureView()->bitmap(), PictureFormat::Png, m_scale,
                    QFile::encodeName(name).toStdString(), m_files);
    } catch (...) {
        // A series that can't write ends: the next capture would be lost too.
        endSeries();
        throw;
    }
}
