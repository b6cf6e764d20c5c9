// SPDX-License-Identifier: MIT
#pragma once

#include "backends.h"
#include "capture_window.h"

#include <QIcon>
#include <QMainWindow>
#include <QString>

#include <functional>
#include <memory>

class Clipboard;
class ImageView;
class MenuBarRows;
class OpenDialog;
class PictureDrag;
class PictureMenu;
class QAction;
class QMenu;
class QtEventLoop;
enum class CaptureKind;

// The program's icon, the same drawing at every size it was rendered at.
QIcon ProgramIcon();

// Form1: the one main window. Every command is one of its menu handlers.
class TForm1 : public QMainWindow, public CaptureWindow
{
    Q_OBJECT

public:
    // Designed at 96 pixels per inch.
    static constexpr int DesignedLeft = 200;
    static constexpr int DesignedTop = 99;
    static constexpr int DesignedClientWidth = 427;
    static constexpr int DesignedClientHeight = 235;

    TForm1(const Backends &backends, const QString &applicationTitle, QWidget *parent = nullptr);
    ~TForm1() override;

    const QString &applicationTitle() const { return m_applicationTitle; }
    QtEventLoop &events() const { return m_events; }

    // The checked port entry's name: "com1" to "com4".
    QString portName() const;

    // Runs a command as the event handling does: an error escaping it is shown
    // in the error box, and the program goes on.
    void runCommand(const std::function<void()> &command);

    // The caption as the captures use it, and Escape as their stop key.
    std::string caption() const override;
    void setCaption(const std::string &text) override;
    bool takeCancelRequest() override;
    // Asks a waiting capture to stop, as Escape does.
    void stopWaitingCapture();

    ImageView *Image1 = nullptr;
    std::unique_ptr<OpenDialog> OpenDialog1;
    MenuBarRows *MainMenu1 = nullptr;
    QAction *Scan1 = nullptr;
    QAction *Quit1 = nullptr;
    QAction *IOGET1 = nullptr;
    QAction *IOWandB1 = nullptr;
    QMenu *IOCOM1 = nullptr;
    QAction *Com11 = nullptr;
    QAction *Com21 = nullptr;
    QAction *Com31 = nullptr;
    QAction *Com41 = nullptr;
    QAction *Setupports1 = nullptr;
    QAction *Copytoclip1 = nullptr;
    QAction *convertwbfile1 = nullptr;
    QAction *About1 = nullptr;
    // The picture's context menu, and dragging the picture out.
    PictureMenu *PictureMenu1 = nullptr;
    PictureDrag *PictureDrag1 = nullptr;

public slots:
    void Quit1Click();
    void IOGET1Click();
    void IOWandB1Click();
    void Com11Click();
    void Com21Click();
    void Com31Click();
    void Com41Click();
    void Setupports1Click();
    void Copytoclip1Click();
    void convertwbfile1Click();
    void Scan1Click();
    void About1Click();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void FormCreate();
    void createMenu();
    QAction *addCommand(const QString &caption, void (TForm1::*handler)());
    void choosePort(QAction *entry);
    void showPortStates();
    void capture(CaptureKind kind);
    void convertDroppedFile(const QString &source, const QPoint &where);

    Backends m_backends;
    QtEventLoop &m_events;
    QString m_applicationTitle;
    std::unique_ptr<Clipboard> FClipboard;
    bool m_cancelRequested = false;
    int m_capturesWaiting = 0;
};

// The one main window, for the commands that write its caption.
extern TForm1 *Form1;
