// SPDX-License-Identifier: MIT
#pragma once

#include "qt_png_encoder.h"
#include "window_settings.h"

#include <QObject>
#include <QString>

#include <array>
#include <memory>
#include <string>

class Clipboard;
class Files;
class QAction;
class QMenu;
class QPoint;
class SaveDialog;
class MainWindow;

// The picture's context menu, in the order it shows:
//   "Save picture &as…" (Ctrl+S), "&Copy" (Ctrl+C), "&Scale" ▸ "&1×" … "&8×",
//   "&Fit window to scale", "Save e&very capture to…", then the window's
//   "&Quit" (Ctrl+Q). Their shortcuts work with the menu closed too.
// The scale it holds is the one of every picture that leaves the window but
// "Copy to &clip"'s: saved, copied, dragged and written by the series.
class PictureMenu : public QObject
{
    Q_OBJECT

public:
    static constexpr std::array<int, 6> Scales{1, 2, 3, 4, 6, 8};

    // The menu's entries, in the order it shows them.
    struct Entries
    {
        QAction *savePictureAs = nullptr;
        QAction *copy = nullptr;
        QMenu *scale = nullptr;
        std::array<QAction *, Scales.size()> scaleEntries{};
        QAction *fitWindowToScale = nullptr;
        QAction *saveEveryCapture = nullptr;
        QAction *quit = nullptr; // the menu bar's own entry
    };

    // The menu keeps its scale and folders in `settings`, the window's, and
    // says settingsChanged() when one of them changes.
    PictureMenu(MainWindow &window, Files &files, Clipboard &clipboard, WindowSettings &settings);
    ~PictureMenu() override;

    int scale() const { return m_settings.scale; }
    // Shows the settings as they are now: the scale's check mark, the save dialog's folder.
    void showSettings();
    QMenu *menu() const { return m_menu; }
    const Entries &entries() const { return m_entries; }

    // Shows the menu at a point of the screen and returns at once.
    void popup(const QPoint &where);

    // The folder the series writes to; empty while it is off.
    const QString &seriesFolder() const { return m_seriesFolder; }
    // Writes the picture as the series' next numbered file.
    void saveToSeries();
    void endSeries();

signals:
    void settingsChanged();

public slots:
    void savePictureAs();
    void copy();
    void fitWindowToScale();
    // Starts the series in a folder chosen, or ends it.
    void saveEveryCapture();

private:
    void chooseScale(int scale);

    MainWindow &m_window;
    Files &m_files;
    Clipboard &m_clipboard;
    QMenu *m_menu = nullptr;
    Entries m_entries;
    QtPngEncoder m_png;
    std::unique_ptr<SaveDialog> m_saveDialog;
    WindowSettings &m_settings;
    QString m_seriesFolder;
};
