// SPDX-License-Identifier: MIT
#pragma once

#include "backends.h"
#include "capture_window.h"
#include "screen_planes.h"
#include "serial_port.h"
#include "show_screen.h"
#include "window_settings.h"

#include <QMainWindow>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class AboutBox;
class CaptureSession;
class HistoryKeeper;
class HistoryList;
struct HistoryTrouble;
class LiveShare;
class MenuBarRows;
class OpenDialog;
class PictureDrag;
class PictureMenu;
class PictureView;
class QTimer;
class SessionIndicator;
class QAction;
class QMenu;
class QtEventLoop;
enum class ScreenKind;

// The one main window. Every command is one of its menu's entries.
class MainWindow : public QMainWindow, public CaptureWindow
{
    Q_OBJECT

public:
    // Designed at 96 pixels per inch.
    static constexpr int DesignedLeft = 200;
    static constexpr int DesignedTop = 99;
    static constexpr int DesignedClientWidth = 427;
    static constexpr int DesignedClientHeight = 235;

    // The menu bar's entries, in display order.
    struct MainMenu
    {
        QAction *quit = nullptr;
        QAction *captureGray = nullptr;
        QAction *captureTwoLevel = nullptr;
        QMenu *ports = nullptr;
        std::array<QAction *, PortCount> portActions{};
        QAction *setUpPorts = nullptr;
        QAction *copyToClipboard = nullptr;
        QAction *convertTwoLevelFile = nullptr;
        QAction *convertGrayFile = nullptr;
        QAction *about = nullptr;

        // Port N's entry, 1 to 4.
        QAction *portAction(int number) const { return portActions.at(static_cast<std::size_t>(number - 1)); }
    };

    // Full screen, how long the pointer rests before it hides.
    static constexpr int PointerIdleMilliseconds = 2000;

    MainWindow(const Backends &backends, const QString &applicationTitle, QWidget *parent = nullptr);
    ~MainWindow() override;

    const QString &applicationTitle() const { return m_applicationTitle; }
    QtEventLoop &events() const { return m_events; }

    const MainMenu &mainMenu() const { return m_mainMenu; }
    MenuBarRows *menuRows() const { return m_menuRows; }
    PictureView *pictureView() const { return m_pictureView; }
    PictureMenu *pictureMenu() const { return m_pictureMenu; }
    PictureDrag *pictureDrag() const { return m_pictureDrag; }
    AboutBox *aboutBox() const { return m_aboutBox; }
    CaptureSession &captureSession() const { return *m_session; }
    HistoryList &historyList() const { return *m_historyList; }
    LiveShare &liveShare() const { return *m_liveShare; }

    // Every screen reaches the picture here, and the history keeps it with the
    // time: a capture's as "ComN", a screen file's under the file's name. While
    // the live view is shared, it goes to the viewers with the same time.
    void showScreen(const ScreenPlanes &planes, const QString &source);

    // Full screen: the picture alone at the largest whole scale that fits,
    // centred on black, with no menu bar. Out of it, the window is as it was.
    void setFullScreen(bool fullScreen);

    // Reads the settings kept in the file, shows them, and from now on writes
    // them there whenever one changes, unless the file could not be read.
    // Without it nothing is kept.
    void keepSettingsIn(const QString &fileName);

    // Brings back the History of earlier runs from <dataHome>/corvane/history
    // and keeps every screen there from now on. Without it, or when the folder
    // can't be used, the History is kept in memory only; what went wrong shows
    // once in an error box that leaves the window going on.
    void keepHistoryIn(const std::string &dataHome);
    // The History on disk; none while it is kept in memory only.
    HistoryKeeper *historyKeeper() const { return m_historyKeeper.get(); }
    // Returns once the History of earlier runs is in the list.
    void waitForHistory();

    // Shows screen files one after the other, each as a conversion draws it,
    // its kind told by its size, nothing written; an error shows in the
    // error box. The last one that could be read stays shown.
    void showScreenFiles(const std::vector<std::string> &names);

    // The checked port entry's name: "com1" to "com4".
    QString portName() const;
    // Its number, 1 to 4.
    int checkedPort() const;

    // Runs a command as the event handling does: an error escaping it is shown
    // in the error box, and the program goes on.
    void runCommand(const std::function<void()> &command);

    // The caption as the captures use it, and Escape as their stop key.
    std::string caption() const override;
    void setCaption(const std::string &text) override;
    bool takeCancelRequest() override;

public slots:
    void quit();
    void captureGray();
    void captureTwoLevel();
    // Checks port N, 1 to 4, and unchecks the others.
    void choosePort(int number);
    void setUpPorts();
    void copyToClipboard();
    void convertTwoLevelFile();
    void convertGrayFile();
    void showAbout();

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void createMenu();
    QAction *addCommand(const QString &caption, void (MainWindow::*handler)());
    void showPortStates();
    void capture(ScreenKind kind);
    void convertDroppedFile(const QString &source, const QPoint &where);
    // Draws the screen into the picture and keeps it, for what leaves the window.
    void drawScreen(const ScreenPlanes &planes);
    // Shows what a conversion reads, under the name of its file.
    ShowScreen screenFileShown(const std::string &fileName);
    void convertScreenFile(ScreenKind kind);
    // Asks a waiting capture to stop, as Escape does.
    void stopWaitingCapture();
    // Full screen, a pointer that moves shows again, and hides once it rests.
    void pointerMoved();
    void showHistoryTrouble(const HistoryTrouble &trouble);

    Backends m_backends;
    QtEventLoop &m_events;
    QString m_applicationTitle;
    MainMenu m_mainMenu;
    MenuBarRows *m_menuRows = nullptr;
    PictureView *m_pictureView = nullptr;
    // The screen the picture shows; none for the blank picture of the start.
    std::optional<ScreenPlanes> m_screen;
    std::unique_ptr<OpenDialog> m_openDialog;
    CaptureSession *m_session = nullptr;
    // The picture's context menu, and dragging the picture out.
    PictureMenu *m_pictureMenu = nullptr;
    PictureDrag *m_pictureDrag = nullptr;
    AboutBox *m_aboutBox = nullptr;
    HistoryList *m_historyList = nullptr;
    std::unique_ptr<HistoryKeeper> m_historyKeeper;
    std::thread m_historyLoad;
    LiveShare *m_liveShare = nullptr;
    Qt::WindowStates m_statesBeforeFullScreen;
    // Full screen, the pointer hides when it has not moved for a while.
    QTimer *m_pointerIdle = nullptr;
    SessionIndicator *m_sessionIndicator = nullptr;
    WindowSettings m_settings;
    QString m_settingsFile;
    bool m_cancelRequested = false;
    int m_capturesWaiting = 0;
};
