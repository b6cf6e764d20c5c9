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
#include "window_settings.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMenu>

PictureMenu::PictureMenu(MainWindow &window, Files &files, Clipboard &clipboard, WindowSettings &settings)
    : QObject(&window)
    , m_window(window)
    , m_files(files)
    , m_clipboard(clipboard)
    , m_saveDialog(std::make_unique<SaveDialog>(&window, window.events()))
    , m_settings(settings)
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
    entries.copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    window.addAction(entries.copy);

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

    entries.fitWindowToScale = addCommand(QStringLiteral("&Fit window to scale"), &PictureMenu::fitWindowToScale);
    entries.saveEveryCapture = addCommand(QStringLiteral("Save e&very capture to…"), &PictureMenu::saveEveryCapture);
    entries.saveEveryCapture->setCheckable(true);
    m_menu->addSeparator();
    entries.quit = window.mainMenu().quit;
    m_menu->addAction(entries.quit);
    showSettings();
}

void PictureMenu::showSettings()
{
    for (std::size_t n = 0; n < Scales.size(); ++n) {
        if (Scales[n] == m_settings.scale)
            m_entries.scaleEntries[n]->setChecked(true);
    }
    m_saveDialog->startIn(m_settings.saveFolder);
}

PictureMenu::~PictureMenu() = default;

void PictureMenu::popup(const QPoint &where)
{
    m_menu->popup(where);
}

void PictureMenu::chooseScale(int scale)
{
    if (scale == m_settings.scale)
        return;
    m_settings.scale = scale;
    emit settingsChanged();
}

void PictureMenu::savePictureAs()
{
    const QString suggested = NextNumberedName(QDir(m_saveDialog->folder()).entryList(QDir::Files | QDir::Hidden));
    const std::optional<PictureTarget> target = m_saveDialog->execute(suggested);
    if (!target)
        return;
    if (m_saveDialog->folder() != m_settings.saveFolder) {
        m_settings.saveFolder = m_saveDialog->folder();
        emit settingsChanged();
    }
    SavePictureToFile(m_window.pictureView()->bitmap(), target->format, scale(), target->fileName, m_files, m_png);
}

void PictureMenu::copy()
{
    CopyScaledToClipboard(m_window.pictureView()->bitmap(), scale(), m_clipboard);
}

void PictureMenu::fitWindowToScale()
{
    if (m_window.isMaximized() || m_window.isFullScreen())
        m_window.showNormal();
    // Counted in screen pixels, as the saved and copied pictures are: at 3×
    // each pixel of the screen is 3 x 3 pixels of the display, at any factor
    // of the desktop's. Sizes are in Qt's pixels, so at a fractional factor
    // the fit is within one screen pixel where 131 x the scale is none of
    // Qt's whole pixels.
    const qreal ratio = m_window.devicePixelRatioF();
    const int width = qRound(ImageBitmap::Width * scale() / ratio);
    const int height = qRound(ImageBitmap::Height * scale() / ratio);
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
    QFileDialog dialog(&m_window, QStringLiteral("Save every capture to"),
                       m_settings.seriesFolder.isEmpty() ? QDir::currentPath() : m_settings.seriesFolder);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (ExecModal(dialog, m_window.events()) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    m_seriesFolder = dialog.selectedFiles().first();
    m_entries.saveEveryCapture->setChecked(true);
    if (m_seriesFolder != m_settings.seriesFolder) {
        m_settings.seriesFolder = m_seriesFolder;
        emit settingsChanged();
    }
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
        SavePictureToFile(m_window.pictureView()->bitmap(), PictureFormat::Png, scale(),
                          QFile::encodeName(name).toStdString(), m_files, m_png);
    } catch (...) {
        // A series that can't write ends: the next capture would be lost too.
        endSeries();
        throw;
    }
}
