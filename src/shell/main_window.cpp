// SPDX-License-Identifier: MIT
#include "main_window.h"

#include "about.h"
#include "capture_captions.h"
#include "capture_session.h"
#include "command_error.h"
#include "error_box.h"
#include "history_keeper.h"
#include "history_list.h"
#include "image_bitmap.h"
#include "live_share.h"
#include "menu_bar_rows.h"
#include "open_dialog.h"
#include "picture_drag.h"
#include "picture_file.h"
#include "picture_menu.h"
#include "picture_view.h"
#include "port_setup_box.h"
#include "program_icon.h"
#include "qt_event_loop.h"
#include "qt_modal.h"
#include "qt_open_dialog.h"
#include "screen_capture.h"
#include "screen_file.h"
#include "screen_file_conversion.h"
#include "screen_file_drop.h"
#include "serial_port.h"
#include "session_indicator.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPixmap>
#include <QTimer>

#include <unistd.h>

#include <chrono>
#include <exception>
#include <utility>

MainWindow::MainWindow(const Backends &backends, const QString &applicationTitle, QWidget *parent)
    : QMainWindow(parent)
    , m_backends(backends)
    , m_events(backends.events)
    , m_applicationTitle(applicationTitle)
{
    setWindowTitle(QStringLiteral("Form1"));
    setWindowIcon(ProgramIcon());
    // Minimised, the window is known by the program's title, not by its caption.
    setWindowIconText(m_applicationTitle);

    m_pictureView = new PictureView(this);
    setCentralWidget(m_pictureView);
    m_openDialog = std::make_unique<QtOpenDialog>(this, m_events);
    createMenu();

    move(DesignedLeft, DesignedTop);
    resize(DesignedClientWidth, DesignedClientHeight + m_menuRows->heightForWidth(DesignedClientWidth));

    // Escape in this window stops a waiting capture, wherever the focus is.
    qApp->installEventFilter(this);

    m_session = new CaptureSession(m_backends.files, this);
    connect(m_session, &CaptureSession::cancelled, this, &MainWindow::stopWaitingCapture);
    // This run's session: its start, to the microsecond as the disk keeps it, and its process.
    m_historyList = new HistoryList({std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now()),
                                     static_cast<std::uint32_t>(::getpid())},
                                    this);
    m_liveShare = new LiveShare(this);
    // Quit and the stop signals end the sharing at once, not once a waiting capture has stopped.
    connect(&m_events, &QtEventLoop::quitTaken, m_liveShare, &LiveShare::stop);

    m_pictureMenu =
        new PictureMenu({*this, m_pictureView->picture(), m_screen, *m_session, m_backends.files, m_backends.clipboard,
                         m_events, [this](const std::function<void()> &command) { runCommand(command); }, m_settings,
                         m_mainMenu.quit, *m_historyList, [this](const ScreenPlanes &planes) { drawScreen(planes); },
                         [this](bool fullScreen) { setFullScreen(fullScreen); }, *m_liveShare});
    connect(m_pictureMenu, &PictureMenu::settingsChanged, this, [this] {
        // The window goes on with the settings it holds; a file that can't be
        // written costs only the next run's choices, which an error box at
        // every change of scale would not save either.
        if (!m_settingsFile.isEmpty())
            WriteWindowSettings(m_backends.files, m_settings, m_settingsFile);
    });
    m_pictureView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_pictureView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &where) { m_pictureMenu->popup(m_pictureView->mapToGlobal(where)); });
    m_sessionIndicator = new SessionIndicator(*m_session, *m_pictureView, this);
    const auto showViewers = [this] {
        m_sessionIndicator->setViewers(m_liveShare->on() ? std::optional<int>(m_liveShare->viewers()) : std::nullopt);
    };
    connect(m_liveShare, &LiveShare::sharingChanged, this, showViewers);
    connect(m_liveShare, &LiveShare::viewersChanged, this, showViewers);
    connect(m_session, &CaptureSession::written, m_pictureView, &PictureView::showNotice);
    connect(m_pictureMenu, &PictureMenu::done, m_pictureView, &PictureView::showNotice);
    m_pointerIdle = new QTimer(this);
    m_pointerIdle->setSingleShot(true);
    m_pointerIdle->setInterval(PointerIdleMilliseconds);
    connect(m_pointerIdle, &QTimer::timeout, this, [this] {
        if (isFullScreen())
            m_pictureView->setCursor(Qt::BlankCursor);
    });
    m_pictureDrag = new PictureDrag(*m_pictureView, m_pictureView->picture(), m_screen, m_backends.files,
                                    [this] { return m_pictureMenu->scale(); });
    setAcceptDrops(true);

    // Created hidden and kept, hidden, between showings.
    m_aboutBox = new AboutBox(this);
}

MainWindow::~MainWindow()
{
    // The keeper's last writes end before the list that gives it screens goes.
    if (m_historyLoad.joinable())
        m_historyLoad.join();
    m_historyList->setKeeper(nullptr);
    m_historyKeeper.reset();
}

// The menu bar in display order. Every entry but "&IOCOM" is a command on the bar itself.
void MainWindow::createMenu()
{
    // Not the desktop's native bar: the same bar everywhere, and Alt+letter runs its entries.
    m_menuRows = new MenuBarRows(this);
    setMenuWidget(m_menuRows);
    MainMenu &menu = m_mainMenu;

    menu.quit = addCommand(QStringLiteral("&Quit"), &MainWindow::quit);
    // The bar shows no shortcuts; the picture's menu shows this one. Added to
    // the window, it works whichever row of the bar holds the entry.
    menu.quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    addAction(menu.quit);
    menu.captureGray = addCommand(QStringLiteral("IO&Gray"), &MainWindow::captureGray);
    menu.captureTwoLevel = addCommand(QStringLiteral("IO&WandB"), &MainWindow::captureTwoLevel);

    menu.ports = m_menuRows->addMenu(QStringLiteral("&IOCOM"));
    for (int number = 1; number <= PortCount; ++number) {
        QAction *entry = menu.ports->addAction(QStringLiteral("Com&%1").arg(number));
        // Check marks, not a radio group: choosePort keeps exactly one checked.
        entry->setCheckable(true);
        connect(entry, &QAction::triggered, this,
                [this, number] { runCommand([this, number] { choosePort(number); }); });
        menu.portActions.at(static_cast<std::size_t>(number - 1)) = entry;
    }
    menu.portAction(2)->setChecked(true);
    menu.ports->addSeparator();
    menu.setUpPorts = menu.ports->addAction(QString::fromUtf8("Set &up ports\u2026"));
    connect(menu.setUpPorts, &QAction::triggered, this, [this] { runCommand([this] { setUpPorts(); }); });
    // Each port entry names its device and its state, as they are when the drop-down opens.
    menu.ports->setToolTipsVisible(true);
    connect(menu.ports, &QMenu::aboutToShow, this, &MainWindow::showPortStates);

    menu.copyToClipboard = addCommand(QStringLiteral("Copy to &clip"), &MainWindow::copyToClipboard);
    menu.convertTwoLevelFile = addCommand(QStringLiteral("c&onvert wb file"), &MainWindow::convertTwoLevelFile);
    menu.convertGrayFile = addCommand(QStringLiteral("Con&vert gray file"), &MainWindow::convertGrayFile);
    // The window has no status line, so this hint is kept but never shown.
    menu.convertGrayFile->setStatusTip(QStringLiteral("A new file will be created withe .BMP extention"));
    menu.about = addCommand(QStringLiteral("&About"), &MainWindow::showAbout);
}

QAction *MainWindow::addCommand(const QString &caption, void (MainWindow::*handler)())
{
    QAction *entry = m_menuRows->addCommand(caption);
    connect(entry, &QAction::triggered, this, [this, handler] { runCommand([this, handler] { (this->*handler)(); }); });
    return entry;
}

void MainWindow::keepSettingsIn(const QString &fileName)
{
    const SettingsFileRead read = ReadWindowSettings(m_backends.files, fileName);
    m_settings = read.settings;
    // What could not be read at the start is never written over, even mended since.
    m_settingsFile = read.mayWriteOver ? fileName : QString();
    m_pictureMenu->showSettings();
}

void MainWindow::keepHistoryIn(const std::string &dataHome)
{
    HistoryOpening opening = HistoryStore::Open(m_backends.files, dataHome);
    // Shown once the window is, and never in the way of a capture under way.
    const auto report = [this](const HistoryTrouble &trouble) {
        QMetaObject::invokeMethod(
            this, [this, trouble] { showHistoryTrouble(trouble); }, Qt::QueuedConnection);
    };
    if (!opening.store) {
        report(*opening.trouble);
        return;
    }
    m_historyKeeper = std::make_unique<HistoryKeeper>(std::move(opening.store), report);
    m_historyList->setKeeper(m_historyKeeper.get());
    // Read beside the window's start, which it would otherwise hold up by the
    // time a thousand files take; this run's screens may come first.
    m_historyLoad = std::thread([this, report, &store = m_historyKeeper->store()] {
        const HistoryLoad load = store.load();
        if (load.skipped > 0)
            report({HistoryTrouble::Kind::Skipped, store.path(), {}, {}, load.skipped});
        QMetaObject::invokeMethod(
            this, [this, entries = load.entries] { m_historyList->restore(entries); }, Qt::QueuedConnection);
    });
}

void MainWindow::waitForHistory()
{
    if (m_historyLoad.joinable())
        m_historyLoad.join();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void MainWindow::showHistoryTrouble(const HistoryTrouble &trouble)
{
    if (!m_events.quitRequested())
        ShowErrorNote(this, m_applicationTitle, HistoryTroubleError(trouble));
}

void MainWindow::showScreenFiles(const std::vector<std::string> &names)
{
    for (const std::string &name : names)
        runCommand([&] { screenFileShown(name)(ReadScreenFileBySize(m_backends.files, name)); });
}

int MainWindow::checkedPort() const
{
    int checked = 0;
    for (int number = 1; number <= PortCount; ++number) {
        if (m_mainMenu.portAction(number)->isChecked())
            checked = number;
    }
    return checked;
}

QString MainWindow::portName() const
{
    return QString::fromStdString(PortName(checkedPort()));
}

void MainWindow::runCommand(const std::function<void()> &command)
{
    try {
        command();
    } catch (const std::exception &error) {
        ShowErrorBox(this, m_applicationTitle, error, m_events);
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Closing neither hides nor destroys the window: it posts the quit request.
    event->ignore();
    m_events.postQuitRequest();
}

void MainWindow::quit()
{
    close();
}

void MainWindow::choosePort(int number)
{
    const QAction *chosen = m_mainMenu.portAction(number);
    for (QAction *port : m_mainMenu.portActions) {
        if (port->isChecked() != (port == chosen))
            port->setChecked(port == chosen);
    }
}

void MainWindow::showPortStates()
{
    const std::string &configHome = m_backends.configHome;
    for (int number = 1; number <= PortCount; ++number)
        m_mainMenu.portAction(number)->setToolTip(
            QString::fromStdString(DescribePort(PortName(number), configHome, m_backends.serialPorts)));
}

void MainWindow::setUpPorts()
{
    if (m_events.quitRequested())
        return;
    const std::string &configHome = m_backends.configHome;
    PortSetupBox box(m_backends.serialPorts, configHome, this);
    const int result = ExecModal(box, m_events);
    if (isVisible())
        activateWindow();
    if (result != QDialog::Accepted)
        return;
    for (int number = 1; number <= PortCount; ++number) {
        const LinkResult link =
            SetPortDevice(PortName(number), box.chosenDevice(number), configHome, m_backends.serialPorts);
        if (!link.done())
            throw CommandError("Ne peut créer le lien de Com" + std::to_string(number), {},
                               {link.path, LinkFailureText(link), {}, true});
    }
}

std::string MainWindow::caption() const
{
    return windowTitle().toStdString();
}

void MainWindow::setCaption(const std::string &text)
{
    setWindowTitle(QString::fromStdString(text));
}

bool MainWindow::takeCancelRequest()
{
    return std::exchange(m_cancelRequested, false);
}

void MainWindow::stopWaitingCapture()
{
    if (m_capturesWaiting > 0)
        m_cancelRequested = true;
}

void MainWindow::showScreen(const ScreenPlanes &planes, const QString &source)
{
    // A screen that a recording takes keeps the recording's frame time.
    const auto now = std::chrono::system_clock::now();
    m_historyList->add(planes, source, now, m_session->recording() ? m_settings.frameMilliseconds : 0);
    drawScreen(planes);
    m_liveShare->showScreen(planes, now);
}

void MainWindow::drawScreen(const ScreenPlanes &planes)
{
    m_screen = planes;
    RenderPlanes(planes, m_pictureView->picture());
}

ShowScreen MainWindow::screenFileShown(const std::string &fileName)
{
    return [this, fileName](const ScreenPlanes &planes) {
        showScreen(planes, QFileInfo(QFile::decodeName(QByteArray::fromStdString(fileName))).fileName());
    };
}

void MainWindow::setFullScreen(bool fullScreen)
{
    if (fullScreen == isFullScreen())
        return;
    if (fullScreen) {
        m_statesBeforeFullScreen = windowState();
        showFullScreen();
    } else {
        setWindowState(m_statesBeforeFullScreen & ~Qt::WindowFullScreen);
        show();
    }
}

void MainWindow::pointerMoved()
{
    m_pictureView->unsetCursor();
    m_pointerIdle->start();
}

void MainWindow::changeEvent(QEvent *event)
{
    // However full screen is entered or left, by the menu, F11, Escape or the
    // window manager, the menu bar and the picture follow.
    if (event->type() == QEvent::WindowStateChange) {
        const bool fullScreen = isFullScreen();
        m_menuRows->setVisible(!fullScreen);
        m_pictureView->setWholeScale(fullScreen);
        m_pictureMenu->entries().fullScreen->setChecked(fullScreen);
        // Moves without a button pressed reach the view only while it tracks the pointer.
        m_pictureView->setMouseTracking(fullScreen);
        if (fullScreen) {
            pointerMoved();
        } else {
            m_pointerIdle->stop();
            m_pictureView->unsetCursor();
        }
    }
    QMainWindow::changeEvent(event);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The Menu key and Shift+F10 open the picture's menu while this window is active.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()
        && static_cast<QWidget *>(watched)->window() == this && !QApplication::activePopupWidget()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Menu && key->modifiers() == Qt::NoModifier)
            || (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier)) {
            m_pictureMenu->popup(m_pictureView->mapToGlobal(m_pictureView->rect().center()));
            return true;
        }
    }
    if (event->type() == QEvent::MouseMove && isFullScreen() && watched == m_pictureView)
        pointerMoved();
    // Only full screen or while a capture waits, and only for this window: a
    // drop-down menu, the About box or a dialog keep their own Escape. The menu
    // bar would otherwise take it to leave the entry that started the capture.
    // Full screen, Escape only leaves it: the teacher leaving the projector
    // view keeps the session going.
    if ((m_capturesWaiting > 0 || isFullScreen()) && event->type() == QEvent::KeyPress && watched->isWidgetType()
        && static_cast<QWidget *>(watched)->window() == this) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            if (isFullScreen())
                setFullScreen(false);
            else
                stopWaitingCapture();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::capture(ScreenKind kind)
{
    // The entry that started it is not left highlighted while the capture waits.
    for (int r = 0; r < m_menuRows->rowCount(); ++r)
        m_menuRows->row(r)->setActiveAction(nullptr);
    // The busy cursor while any capture waits, nested ones included: the
    // arrow with an hourglass, as the window stays usable.
    struct Waiting
    {
        MainWindow &window;
        explicit Waiting(MainWindow &shown)
            : window(shown)
        {
            if (window.m_capturesWaiting++ == 0)
                window.setCursor(Qt::BusyCursor);
        }
        ~Waiting()
        {
            if (--window.m_capturesWaiting == 0)
                window.unsetCursor();
        }
    } waiting(*this);
    CaptionProgress progress(*this);
    const int number = checkedPort();
    const QString source = QStringLiteral("Com%1").arg(number);
    const CaptureContext context{m_backends.serialPorts,
                                 m_backends.configHome,
                                 m_events,
                                 m_backends.clock,
                                 progress,
                                 [this, source](const ScreenPlanes &planes) { showScreen(planes, source); }};
    // While the session goes on, each screen is followed at once by the next on the same open port.
    m_session->capture(kind, PortName(number), context, [this] { return m_pictureMenu->scale(); });
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    // The picture dragged from this window is not a screen file to convert.
    // A copy, whatever the source proposes: the screen file is only read, and
    // a source told "move" may delete it.
    if (event->source() == nullptr && !DroppedScreenFile(*event->mimeData()).isEmpty()) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
}

void MainWindow::dropEvent(QDropEvent *event)
{
    const QString source = DroppedScreenFile(*event->mimeData());
    if (event->source() != nullptr || source.isEmpty())
        return;
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // The menu waits for a choice: first let the drop end for the program it came from.
    const QPoint where = mapToGlobal(event->position().toPoint());
    QTimer::singleShot(0, this, [this, source, where] { convertDroppedFile(source, where); });
}

void MainWindow::convertDroppedFile(const QString &source, const QPoint &where)
{
    const std::optional<ScreenKind> kind = ChooseDropCommand(this, where);
    if (!kind)
        return;
    runCommand([&] {
        const std::string fileName = QFile::encodeName(source).toStdString();
        ConvertNamedScreenFile(*kind, fileName, m_backends.files, screenFileShown(fileName));
    });
}

void MainWindow::captureGray()
{
    capture(ScreenKind::FourLevel);
}

void MainWindow::captureTwoLevel()
{
    capture(ScreenKind::TwoLevel);
}

void MainWindow::copyToClipboard()
{
    CopyImageToClipboard(m_pictureView->picture(), m_backends.clipboard);
    m_pictureView->showNotice(QString::fromUtf8("Copied at 1\u00D7"));
}

void MainWindow::convertScreenFile(ScreenKind kind)
{
    // The dialog has the name by the time the screen is shown.
    ConvertScreenFile(kind, *m_openDialog, m_backends.files,
                      [this](const ScreenPlanes &planes) { screenFileShown(m_openDialog->fileName())(planes); });
}

void MainWindow::convertTwoLevelFile()
{
    convertScreenFile(ScreenKind::TwoLevel);
}

void MainWindow::convertGrayFile()
{
    convertScreenFile(ScreenKind::FourLevel);
}

void MainWindow::showAbout()
{
    ExecModal(*m_aboutBox, m_events);
    if (isVisible())
        activateWindow();
}
