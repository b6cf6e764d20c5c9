// SPDX-License-Identifier: MIT
#pragma once

#include "screen_animation.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class DragFolder;
class Files;
class HistoryList;
class QMimeData;
class QListView;
class QModelIndex;
class QDoubleSpinBox;
class QPushButton;
class QTimer;

// What the History window does with its screens, through the main window's
// own commands, each inside the main window's error handling.
struct HistoryCommands
{
    std::function<void(const ScreenPlanes &)> show; // into the main picture
    std::function<void(const ScreenPlanes &)> copy; // at the context menu's scale
    std::function<void(const ScreenPlanes &)> save; // as "Save picture as…" does
    std::function<void(const std::vector<AnimationFrame> &)> saveAnimation;
    std::function<void(const QString &)> openFolder; // in the file manager
};

// "History": the screens of the run as thumbnails with their time and source,
// newest last. Not modal. Arrow keys, Home and End move the selection; Return
// or a double-click shows the current screen in the main picture; Ctrl+C
// copies it; + and - lengthen and shorten the selected screens' own time
// (the current one's when none is selected) by 0.1 s, as "Frame time…" sets
// it; Alt+Up and Alt+Down move them one place earlier or later; Ctrl+Z
// undoes the last removal, move or change of time, step by step, until the
// window closes; Space plays the animation in the main picture and stops it;
// Delete removes the selected screens (the current one when none
// is selected); "Clear history" removes every screen, on disk too, once the
// person said yes; "Open folder" shows the History's folder in the file
// manager, when it is kept on disk; Escape closes the window. The mouse drags
// the selected screens to another place in the list, as one step to undo, or
// out of the window as a picture (see dragData()).
class HistoryWindow : public QDialog
{
    Q_OBJECT

public:
    HistoryWindow(HistoryList &list, HistoryCommands commands, QWidget *parent = nullptr);
    ~HistoryWindow() override;

    // Shows the window and raises it, the newest screen current.
    void openWindow();

    QListView *list() const { return m_view; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *saveAnimationButton() const { return m_saveAnimation; }
    QPushButton *clearButton() const { return m_clear; }
    QPushButton *frameTimeButton() const { return m_frameTime; }
    QPushButton *openFolderButton() const { return m_openFolder; }
    // How "Clear history" asks whether every screen is to go, from disk too;
    // true: yes. Without it nothing is cleared.
    void setClearQuestion(std::function<bool()> ask) { m_askClear = std::move(ask); }
    // How "Frame time…" asks for the time, given the current screen's, in
    // milliseconds; none: cancelled. Without it, a dialog asks.
    void setFrameTimeQuestion(std::function<std::optional<int>(int)> ask) { m_askFrameTime = std::move(ask); }

    // How long the animation's last frame shows, "Hold the last frame"; 0: its own time.
    int holdLastMilliseconds() const;
    void setHoldLastMilliseconds(int milliseconds);
    QDoubleSpinBox *holdBox() const { return m_hold; }

    // A drag out of the window writes its file with `files`, at `scale`;
    // without it, a drag only moves screens in the list.
    void setDragOut(Files &files, std::function<int()> scale);
    // What a drag of the chosen screens, starting now, carries: one screen as
    // a PNG at the scale, several as the GIF "Save as animation…" would save
    // of them, as data and as a file; and, for a drop in the list, which
    // drag it is. Null when no screen is chosen.
    std::unique_ptr<QMimeData> dragData();

    // The frames "Save as animation…" saves now: the selected screens, every
    // one when none is selected, in the list's order, at their own times, the
    // last held.
    std::vector<AnimationFrame> animationFrames() const;

    // Space: plays the frames "Save as animation…" would save in the main
    // picture, each for its time, over and over, until Space again, Escape or
    // the window closing stops it.
    bool previewing() const { return !m_preview.empty(); }
    void startPreview();
    void stopPreview();
    // The next frame, as the preview's timer calls it when the frame's time is up.
    void advancePreview();
    QTimer *previewTimer() const { return m_previewTimer; }

signals:
    // The person changed "Hold the last frame".
    void holdLastChanged(int milliseconds);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void showCurrent();
    void copyCurrent();
    void saveCurrent();
    void saveAnimation();
    void removeChosen();
    void undoLast();
    // The selected rows, or the current one when none is selected.
    std::vector<int> chosenRows() const;
    void chooseFrameTime();
    std::optional<int> askFrameTime(int milliseconds);
    // After each button, the keys are the list's again, as before it.
    void takeKeysBack();
    void updateButtons();
    void clearHistory();
    void startDragging();
    // Whether it is the drag this window has under way.
    bool isOwnDrag(const QMimeData &mime) const;
    // This window's own drag dropped before the screen of row `place` (after
    // the last at rowCount()): the screens dragged go there.
    void dropAt(const QMimeData &mime, int place);

    HistoryList &m_list;
    HistoryCommands m_commands;
    QListView *m_view = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_saveAnimation = nullptr;
    QPushButton *m_clear = nullptr;
    QPushButton *m_frameTime = nullptr;
    QPushButton *m_openFolder = nullptr;
    QDoubleSpinBox *m_hold = nullptr;
    QTimer *m_previewTimer = nullptr;
    std::vector<AnimationFrame> m_preview; // empty: none plays
    std::size_t m_previewAt = 0;
    std::function<bool()> m_askClear;
    std::function<std::optional<int>(int)> m_askFrameTime;
    std::unique_ptr<DragFolder> m_dragFolder;
    std::function<int()> m_dragScale;
    std::vector<int> m_dragged; // the rows a drag under way carries; none once they moved
};
