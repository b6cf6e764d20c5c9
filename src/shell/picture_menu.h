// SPDX-License-Identifier: MIT
#pragma once

#include "animation_save_dialog.h"
#include "picture_file.h"
#include "screen_planes.h"
#include "window_settings.h"

#include <QObject>
#include <QPoint>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CaptureSession;
class Clipboard;
class Files;
class HistoryList;
class HistoryWindow;
class ImageBitmap;
class LiveShare;
class QAction;
class QMainWindow;
class QMenu;
class QPoint;
class QTimer;
class QtEventLoop;
class SaveDialog;
class ShareDialog;

// What the picture's menu works on, all of it its window's.
struct PictureMenuContext
{
    // The parent of the menu and its dialogs, and what "Fit window to scale" resizes.
    QMainWindow &window;
    const ImageBitmap &picture;
    // The screen the picture shows, which a saved file is made from; none
    // before the first, the blank picture being no screen.
    const std::optional<ScreenPlanes> &screen;
    CaptureSession &session;
    Files &files;
    Clipboard &clipboard;
    QtEventLoop &events;
    // Runs a command, showing an error that escapes it.
    std::function<void(const std::function<void()> &)> runCommand;
    // The scale and folders, kept by the window from one run to the next.
    WindowSettings &settings;
    // The menu bar's "&Quit", which the menu shows last.
    QAction *quit = nullptr;
    // The screens that reached the picture, and how one of them is drawn there
    // again, no new one for the history.
    HistoryList &history;
    std::function<void(const ScreenPlanes &)> showAgain;
    // Into full screen or out of it, as the window does it.
    std::function<void(bool)> setFullScreen;
    // The screens served live to browsers.
    LiveShare &share;
};

// The picture's context menu, in the order it shows:
//   "Save picture &as…" (Ctrl+S), "&Copy" (Ctrl+C), "&Scale" ▸ "&1×" … "&8×",
//   "&Fit window to scale", "Save e&very capture to…", "&Record animation to…",
//   "Frame &time" ▸ "&0.5 s" … "&5 s", "&Keep receiving", "Share &live view…", "&History…",
//   "F&ull screen" (F11), then the window's "&Quit" (Ctrl+Q). Their shortcuts
//   work with the menu closed too.
// The scale it holds is the one of every picture that leaves the window but
// "Copy to &clip"'s: saved, copied, dragged and written by the series.
class PictureMenu : public QObject
{
    Q_OBJECT

public:
    static constexpr std::array<int, 6> Scales = WindowSettings::Scales;

    // The menu's entries, in the order it shows them.
    struct Entries
    {
        QAction *savePictureAs = nullptr;
        QAction *copy = nullptr;
        QMenu *scale = nullptr;
        std::array<QAction *, Scales.size()> scaleEntries{};
        QAction *fitWindowToScale = nullptr;
        QAction *saveEveryCapture = nullptr;
        QAction *recordAnimation = nullptr;
        QMenu *frameTime = nullptr;
        std::array<QAction *, WindowSettings::FrameTimes.size()> frameTimeEntries{};
        QAction *keepReceiving = nullptr;
        QAction *shareLiveView = nullptr;
        QAction *history = nullptr;
        QAction *fullScreen = nullptr;
        QAction *quit = nullptr; // the menu bar's own entry
    };

    explicit PictureMenu(PictureMenuContext context);
    ~PictureMenu() override;

    int scale() const { return m_context.settings.scale; }
    // Shows the settings as they are now: the scale's check mark, the save dialog's folder.
    void showSettings();
    QMenu *menu() const { return m_menu; }
    const Entries &entries() const { return m_entries; }

    // Shows the menu at a point of the screen and returns at once.
    void popup(const QPoint &where);

    // What "Save picture &as…" does, for a screen or, where none is at hand, a picture.
    void saveScreen(const ScreenPlanes &screen);
    void savePicture(const ImageBitmap &picture);
    // What "&Copy" does, for any picture.
    void copyPicture(const ImageBitmap &picture);
    // Asks for a ".gif" name and writes the screens there as an animation at the scale.
    void saveAnimation(const std::vector<AnimationFrame> &frames);
    void setAnimationWriter(WriteAnimation writer) { m_writeAnimation = std::move(writer); }

    // Made when first shown.
    HistoryWindow *historyWindow() const { return m_historyWindow; }
    ShareDialog *shareDialog() const { return m_shareDialog; }

signals:
    // The scale, a folder or the History window's place in the settings changed.
    void settingsChanged();
    // A picture or an animation was saved, or a picture copied: what to tell the user.
    void done(const QString &notice);

protected:
    // Follows where the person puts the History window.
    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    void savePictureAs();
    void copy();
    void fitWindowToScale();
    // Starts the series in a folder chosen, or stops it.
    void saveEveryCapture();
    // Starts the recording to a GIF chosen, or stops it.
    void recordAnimation();
    // Starts sharing, on this computer only, and shows its dialog; or stops it.
    void shareLiveView();
    void showHistory();
    // Into full screen, or out of it.
    void fullScreen();

private:
    // Asks for a name and has `write` write the file there in the format chosen.
    void saveAs(const std::function<void(PictureFormat format, const std::string &fileName)> &write);
    void chooseScale(int scale);
    void chooseFrameTime(int milliseconds);
    // Where the History window shows first: where the person last put it,
    // else beside the main window.
    void placeHistoryWindow();
    bool askClearHistory();

    PictureMenuContext m_context;
    std::unique_ptr<SaveDialog> m_saveDialog;
    QMenu *m_menu = nullptr;
    Entries m_entries;
    WriteAnimation m_writeAnimation;
    HistoryWindow *m_historyWindow = nullptr;
    QPoint m_historyPlacedAt; // the frame's corner as placed, which no person chose
    QTimer *m_keepHistoryPlace = nullptr;
    ShareDialog *m_shareDialog = nullptr;
};
