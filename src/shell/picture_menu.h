// SPDX-License-Identifier: MIT
#pragma once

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
//   "Save picture &as…" (Ctrl+S), "&Copy", "&Scale" ▸ "&1×" … "&8×",
//   "&Fit window to scale", "Save e&very capture to…".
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
    };

    PictureMenu(MainWindow &window, Files &files, Clipboard &clipboard);
    ~PictureMenu() override;

    int scale() const { return m_scale; }
    QMenu *menu() const { return m_menu; }
    const Entries &entries() const { return m_entries; }

    // Shows the menu at a point of the screen and returns at once.
    void popup(const QPoint &where);

    // The folder the series writes to; empty while it is off.
    const QString &seriesFolder() const { return m_seriesFolder; }
    // Writes the picture as the series' next numbered file.
    void saveToSeries();
    void endSeries();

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
    std::unique_ptr<SaveDialog> m_saveDialog;
    int m_scale = 1;
    QString m_seriesFolder;
};
