// SPDX-License-Identifier: MIT
#include "picture_menu.h"

#include "capture_session.h"
#include "history_list.h"
#include "history_placement.h"
#include "history_window.h"
#include "image_bitmap.h"
#include "live_share.h"
#include "numbered_name.h"
#include "picture_file.h"
#include "picture_view.h"
#include "qt_event_loop.h"
#include "qt_modal.h"
#include "qt_settings_set_aside.h"
#include "save_dialog.h"
#include "screen_animation.h"
#include "share_dialog.h"

#include <QAction>
#include <QActionGroup>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include <algorithm>

// Builds the picture's context menu and carries out its commands, from saving, copying and scaling
// to recording, sharing and the History window. Most entries run through the context's runCommand,
// so that an error escaping a command ends in the error box. A choice that differs from the
// settings is stored there and announced with settingsChanged, while a finished save or copy is
// announced with done. The entries for the series, the recording and the live view are checked by
// signals of the session and the share, so they show what is really running rather than what was
// clicked. The History window and the share dialog are made at first use and then reused.
PictureMenu::PictureMenu(PictureMenuContext context)
    : QObject(&context.window)
    , m_context(std::move(context))
    , m_saveDialog(std::make_unique<SaveDialog>(&m_context.window, m_context.events))
{
    QMainWindow &window = m_context.window;
    m_menu = new QMenu(&window);
    // The handler is a member function pointer, captured by value because the connection outlives
    // this constructor.
    const auto addCommand = [this](const QString &caption, void (PictureMenu::*handler)()) {
        QAction *entry = m_menu->addAction(caption);
        connect(entry, &QAction::triggered, this,
                [this, handler] { m_context.runCommand([this, handler] { (this->*handler)(); }); });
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
    // The group is exclusive, as action groups are by default: checking one scale unchecks the one
    // before.
    auto *scales = new QActionGroup(entries.scale);
    for (std::size_t n = 0; n < Scales.size(); ++n) {
        const int scale = Scales[n];
        QAction *entry = entries.scale->addAction(QStringLiteral("&%1×").arg(scale));
        entry->setCheckable(true);
        entry->setActionGroup(scales);
        // It listens to triggered, which setChecked() doesn't emit, so showSettings() can mark an
        // entry without choosing it again.
        connect(entry, &QAction::triggered, this, [this, scale] { chooseScale(scale); });
        entries.scaleEntries[n] = entry;
    }

    entries.fitWindowToScale = addCommand(QStringLiteral("&Fit window to scale"), &PictureMenu::fitWindowToScale);
    entries.saveEveryCapture = addCommand(QStringLiteral("Save e&very capture to…"), &PictureMenu::saveEveryCapture);
    entries.saveEveryCapture->setCheckable(true);
    // setChecked() emits toggled but not triggered, so following the session's state doesn't run
    // the command a second time.
    connect(&m_context.session, &CaptureSession::seriesChanged, entries.saveEveryCapture, &QAction::setChecked);

    entries.recordAnimation = addCommand(QStringLiteral("&Record animation to…"), &PictureMenu::recordAnimation);
    entries.recordAnimation->setCheckable(true);
    connect(&m_context.session, &CaptureSession::recordingChanged, entries.recordAnimation, &QAction::setChecked);
    entries.frameTime = m_menu->addMenu(QStringLiteral("Frame &time"));
    auto *frameTimes = new QActionGroup(entries.frameTime);
    for (std::size_t n = 0; n < WindowSettings::FrameTimes.size(); ++n) {
        const int milliseconds = WindowSettings::FrameTimes[n];
        // Dividing by 1000.0 keeps the fraction: 500 milliseconds would read "0.5 s".
        QAction *entry = entries.frameTime->addAction(QStringLiteral("&%1 s").arg(milliseconds / 1000.0));
        entry->setCheckable(true);
        entry->setActionGroup(frameTimes);
        connect(entry, &QAction::triggered, this, [this, milliseconds] { chooseFrameTime(milliseconds); });
        entries.frameTimeEntries[n] = entry;
    }

    entries.keepReceiving = m_menu->addAction(QStringLiteral("&Keep receiving"));
    entries.keepReceiving->setCheckable(true);
    // Entry and session follow each other. The circle ends because setChecked() emits toggled only
    // when the state really changes.
    connect(entries.keepReceiving, &QAction::toggled, &m_context.session, &CaptureSession::setKeepReceiving);
    connect(&m_context.session, &CaptureSession::keepReceivingChanged, entries.keepReceiving, &QAction::setChecked);

    entries.shareLiveView = addCommand(QStringLiteral("Share &live view…"), &PictureMenu::shareLiveView);
    entries.shareLiveView->setCheckable(true);
    connect(&m_context.share, &LiveShare::sharingChanged, entries.shareLiveView, &QAction::setChecked);

    entries.history = addCommand(QStringLiteral("&History…"), &PictureMenu::showHistory);
    entries.fullScreen = addCommand(QStringLiteral("F&ull screen"), &PictureMenu::fullScreen);
    entries.fullScreen->setCheckable(true);
    entries.fullScreen->setShortcut(QKeySequence(Qt::Key_F11));
    window.addAction(entries.fullScreen);
    if (m_context.quit) {
        m_menu->addSeparator();
        // The action handed in with the context is added itself, not a copy, so its text, shortcut
        // and handler stay the same here.
        entries.quit = m_context.quit;
        m_menu->addAction(entries.quit);
    }
    // Kept as a function object that saveAnimation() calls. The progress object lives for one
    // write and is passed with std::ref, so the writer reports to this very object and not to a
    // copy.
    m_writeAnimation = [this](const std::vector<AnimationFrame> &frames, int scale, const std::string &fileName) {
        AnimationSaveProgress progress(&m_context.window, m_context.events, frames.size(), scale);
        return SaveScreenAnimation(frames, scale, fileName, m_context.files, std::ref(progress));
    };
    // Comes last, as it checks entries that must exist by now.
    showSettings();
}

// Brings the menu, the save dialog, the session and the History in line with the settings, without
// emitting settingsChanged. A scale or frame time that isn't among the entries leaves the marks as
// they were.
void PictureMenu::showSettings()
{
    for (std::size_t n = 0; n < Scales.size(); ++n) {
        if (Scales[n] == m_context.settings.scale)
            m_entries.scaleEntries[n]->setChecked(true);
    }
    m_saveDialog->startIn(m_context.settings.saveFolder);
    for (std::size_t n = 0; n < WindowSettings::FrameTimes.size(); ++n) {
        if (WindowSettings::FrameTimes[n] == m_context.settings.frameMilliseconds)
            m_entries.frameTimeEntries[n]->setChecked(true);
    }
    // The session takes seconds and the History milliseconds: 250 goes to the one as 0.25 and to
    // the other as 250.
    m_context.session.setFrameSeconds(m_context.settings.frameMilliseconds / 1000.0);
    m_context.history.setDefaultFrameMilliseconds(m_context.settings.frameMilliseconds);
}

// The session and the History are told in any case; only a changed value is stored and announced.
void PictureMenu::chooseFrameTime(int milliseconds)
{
    m_context.session.setFrameSeconds(milliseconds / 1000.0);
    m_context.history.setDefaultFrameMilliseconds(milliseconds);
    if (milliseconds == m_context.settings.frameMilliseconds)
        return;
    m_context.settings.frameMilliseconds = milliseconds;
    emit settingsChanged();
}

PictureMenu::~PictureMenu() = default;

void PictureMenu::popup(const QPoint &where)
{
    m_menu->popup(where);
}

// Nothing else has to be told of the new scale here, since saving, copying and fitting ask for it
// when they run.
void PictureMenu::chooseScale(int scale)
{
    if (scale == m_context.settings.scale)
        return;
    m_context.settings.scale = scale;
    emit settingsChanged();
}

void PictureMenu::savePictureAs()
{
    // The screen planes are preferred; the picture itself is saved while there is no screen, as at
    // the start.
    if (m_context.screen)
        saveScreen(*m_context.screen);
    else
        savePicture(m_context.picture);
}

void PictureMenu::saveScreen(const ScreenPlanes &screen)
{
    // The lambda may capture by reference because saveAs() calls it before returning. Encoding
    // waits until a file is chosen, and a failed write throws past the "Saved" message.
    saveAs([&](PictureFormat format, const std::string &fileName) {
        ThrowUnlessWritten(m_context.files.writeWhole(fileName, EncodeScreen(screen, format, scale())), fileName);
    });
}

void PictureMenu::savePicture(const ImageBitmap &picture)
{
    saveAs([&](PictureFormat format, const std::string &fileName) {
        SavePicture(picture, format, scale(), fileName, m_context.files);
    });
}

// The way common to both kinds of save: suggest a name, ask, remember the folder, write, report.
// The caller supplies only the writing.
void PictureMenu::saveAs(const std::function<void(PictureFormat format, const std::string &fileName)> &write)
{
    // Hidden files are listed too, so that their numbers also count: with screen-0001.png and
    // screen-0007.png in the folder, screen-0008.png is suggested.
    const QString suggested = NextNumberedName(QDir(m_saveDialog->folder()).entryList(QDir::Files | QDir::Hidden));
    const std::optional<PictureTarget> target = m_saveDialog->execute(suggested);
    if (!target)
        return;
    // The folder is remembered before the write, so it is kept even when the write fails.
    if (m_saveDialog->folder() != m_context.settings.saveFolder) {
        m_context.settings.saveFolder = m_saveDialog->folder();
        emit settingsChanged();
    }
    write(target->format, target->fileName);
    emit done(QStringLiteral("Saved %1").arg(QFileInfo(QFile::decodeName(target->fileName.c_str())).fileName()));
}

void PictureMenu::copy()
{
    copyPicture(m_context.picture);
}

// Takes the picture as a parameter because the History copies its own screens through it too.
void PictureMenu::copyPicture(const ImageBitmap &picture)
{
    CopyPicture(picture, scale(), m_context.clipboard);
    emit done(QString::fromUtf8("Copied at %1\u00D7").arg(scale()));
}

namespace {

// The fewest of Qt's pixels that cover at least that many screen pixels.
int QtPixelsCovering(int screenPixels, qreal ratio)
{
    // The division rounds down and the loop makes up for it: 427 screen pixels at 1.5 start at
    // 284, which covers 426, and end at 285, which covers 428.
    int size = static_cast<int>(screenPixels / ratio);
    while (qRound(size * ratio) < screenPixels)
        ++size;
    return size;
}

// Qt gives the window manager a resize increment of its pixel, rounded to
// screen pixels: 2 at 150 %, which makes openbox round an odd size down. A
// base size the wanted one is whole increments from lets it keep that size.
int BaseFor(int screenPixels, qreal ratio)
{
    // For 641 pixels at 1.5 the increment is 2. Bases 0 and 1 leave 641 and 639, both odd; base 2
    // is 3 screen pixels and leaves 638, so 2 is returned.
    const int increment = std::max(1, qRound(ratio));
    for (int base = 0; base <= 4 * increment; ++base) {
        if ((screenPixels - qRound(base * ratio)) % increment == 0)
            return base;
    }
    return 0;
}

} // namespace

void PictureMenu::fitWindowToScale()
{
    QMainWindow &window = m_context.window;
    // A maximised or full screen window has its size set by that state, so it goes back to normal
    // before it is measured and resized.
    if (window.isMaximized() || window.isFullScreen())
        window.showNormal();
    // Counted in screen pixels, as the saved and copied pictures are: at 3×
    // each pixel of the screen is 3 x 3 pixels of the display, at any factor
    // of the desktop's. Sizes are in Qt's pixels, which at a fractional
    // factor may end within a screen pixel: the window is asked for the
    // fewest that cover the picture, and the view then draws it at exactly
    // that scale.
    const qreal ratio = window.devicePixelRatioF();
    const int pictureWidth = ImageBitmap::Width * scale();
    const int pictureHeight = ImageBitmap::Height * scale();
    const int width = QtPixelsCovering(pictureWidth, ratio);
    // The menu bar wraps its entries, so its height is known only once the width is.
    const int menu = window.menuWidget()->heightForWidth(width);
    const int screenHeight = qRound(menu * ratio) + pictureHeight;
    // Set before the resize, so that the window manager has the base size when the new size is
    // asked for.
    window.setBaseSize(BaseFor(pictureWidth, ratio), BaseFor(screenHeight, ratio));
    if (auto *view = qobject_cast<PictureView *>(window.centralWidget()))
        view->setFittedScale(scale());
    // Menu and picture are added in screen pixels and converted back once. At 1.5, a menu of 41 is
    // 62 screen pixels; with a picture of 400 that makes 462, which is 308 of Qt's pixels.
    window.resize(width, QtPixelsCovering(screenHeight, ratio));
}

void PictureMenu::saveEveryCapture()
{
    CaptureSession &session = m_context.session;
    // The entry works as a switch: chosen while a series runs, it ends the series and asks for
    // nothing.
    if (session.seriesOn()) {
        session.cancelSeries();
        return;
    }
    // Choosing the entry checked it; it shows checked once a folder is chosen.
    m_entries.saveEveryCapture->setChecked(false);
    // Declared before the dialog, it is destroyed after it and so covers the dialog's whole life.
    const QtSettingsSetAside setAside;
    const QString &lastFolder = m_context.settings.seriesFolder;
    QFileDialog dialog(&m_context.window, QStringLiteral("Save every capture to"),
                       lastFolder.isEmpty() ? QDir::currentPath() : lastFolder);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // Leaving the dialog without a folder starts no series, and the entry stays unchecked.
    if (ExecModal(dialog, m_context.events) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString folder = dialog.selectedFiles().first();
    // The series starts first, so a folder that makes it throw isn't stored as the last one.
    session.startSeries(folder);
    if (folder != m_context.settings.seriesFolder) {
        m_context.settings.seriesFolder = folder;
        emit settingsChanged();
    }
}

void PictureMenu::recordAnimation()
{
    CaptureSession &session = m_context.session;
    // Chosen during a recording, the entry cancels it instead of asking for another file.
    if (session.recording()) {
        session.cancelRecording();
        return;
    }
    // Choosing the entry checked it; it shows checked once a file is chosen.
    m_entries.recordAnimation->setChecked(false);
    const QString &lastFolder = m_context.settings.recordingFolder;
    const std::optional<std::string> chosen =
        ChooseAnimationFile(&m_context.window, m_context.events, QStringLiteral("Record animation to"),
                            lastFolder.isEmpty() ? QDir::currentPath() : lastFolder, QString());
    if (!chosen)
        return;
    const QString fileName = QFile::decodeName(QByteArray::fromStdString(*chosen));
    // The scale is handed over at the start, beside the file name.
    session.startRecording(fileName, m_context.settings.scale);
    // Only the folder is remembered, for the next dialog to open in: /data/run.gif leaves /data.
    const QString folder = QFileInfo(fileName).absolutePath();
    if (folder != m_context.settings.recordingFolder) {
        m_context.settings.recordingFolder = folder;
        emit settingsChanged();
    }
}

void PictureMenu::shareLiveView()
{
    LiveShare &share = m_context.share;
    if (share.on()) {
        share.stop();
        return;
    }
    // Choosing the entry checked it; it shows checked once the server listens.
    m_entries.shareLiveView->setChecked(false);
    // Sharing begins with this computer alone. If starting throws, the dialog isn't opened and the
    // entry stays unchecked.
    share.start(ShareReach::ThisComputer);
    if (!m_shareDialog)
        m_shareDialog = new ShareDialog(share, m_context.runCommand, &m_context.window);
    m_shareDialog->openDialog();
}

void PictureMenu::showHistory()
{
    // The window is built and wired at the first call; later calls just open it again.
    if (!m_historyWindow) {
        // Each command runs as the window's own do: an error shows in the error box.
        const auto rendered = [this](void (PictureMenu::*command)(const ImageBitmap &)) {
            // The returned function holds its captures by value, so it works long after this
            // method has ended. It draws the planes into a picture first, because the command
            // takes a picture.
            return [this, command](const ScreenPlanes &planes) {
                ImageBitmap picture;
                RenderPlanes(planes, picture);
                m_context.runCommand([&] { (this->*command)(picture); });
            };
        };
        // The initialisers are matched by position, so their order must be that of the members of
        // HistoryCommands.
        HistoryCommands commands{
            m_context.showAgain, rendered(&PictureMenu::copyPicture),
            [this](const ScreenPlanes &planes) { m_context.runCommand([&] { saveScreen(planes); }); },
            [this](const std::vector<AnimationFrame> &frames) { m_context.runCommand([&] { saveAnimation(frames); }); },
            [](const QString &folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); }};
        m_historyWindow = new HistoryWindow(m_context.history, std::move(commands), &m_context.window);
        m_historyWindow->setClearQuestion([this] { return askClearHistory(); });
        // The scale is passed as a function, so a drag uses the one chosen at that time and not
        // the one at the window's making.
        m_historyWindow->setDragOut(m_context.files, [this] { return scale(); });
        // Set before the signal is connected, so that putting the stored value in isn't taken for
        // a new choice.
        m_historyWindow->setHoldLastMilliseconds(m_context.settings.holdLastMilliseconds);
        connect(m_historyWindow, &HistoryWindow::holdLastChanged, this, [this](int milliseconds) {
            m_context.settings.holdLastMilliseconds = milliseconds;
            emit settingsChanged();
        });
        // Done before the window is first opened, so that it appears in its place instead of
        // jumping there.
        placeHistoryWindow();
    }
    m_historyWindow->openWindow();
}

void PictureMenu::placeHistoryWindow()
{
    m_keepHistoryPlace = new QTimer(this);
    m_keepHistoryPlace->setSingleShot(true);
    // Once the person has stopped moving or sizing it.
    m_keepHistoryPlace->setInterval(300);
    // The eventFilter() below restarts this timer with each move or resize, so a long drag of the
    // window stores its geometry once, at the end.
    connect(m_keepHistoryPlace, &QTimer::timeout, this, [this] {
        m_context.settings.historyGeometry = m_historyWindow->saveGeometry();
        emit settingsChanged();
    });
    m_historyWindow->installEventFilter(this);
    // A stored geometry that can be restored wins; otherwise the window is placed beside the main
    // one.
    if (!m_context.settings.historyGeometry.isEmpty()
        && m_historyWindow->restoreGeometry(m_context.settings.historyGeometry))
        return;
    const QMainWindow &window = m_context.window;
    // Not shown yet, the History has no frame: it gets the main window's.
    const QSize margins = window.frameGeometry().size() - window.geometry().size();
    const QRect available = window.screen()->availableGeometry();
    // The place is worked out with the frame included: a window of 400 by 300 with margins of 2
    // and 30 needs 402 by 330. It is remembered so that eventFilter() can tell this placing from a
    // move by hand.
    m_historyPlacedAt = PlaceBeside(window.frameGeometry(), m_historyWindow->size() + margins, available);
    m_historyWindow->move(m_historyPlacedAt);
}

bool PictureMenu::eventFilter(QObject *watched, QEvent *event)
{
    // Events before the window is shown, or while it sits where it was placed, don't count as a
    // choice of place and store nothing.
    if (watched == m_historyWindow && m_historyWindow->isVisible()
        && (event->type() == QEvent::Move || event->type() == QEvent::Resize)
        && m_historyWindow->frameGeometry().topLeft() != m_historyPlacedAt)
        m_keepHistoryPlace->start();
    return QObject::eventFilter(watched, event);
}

bool PictureMenu::askClearHistory()
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Clear history"),
                    QStringLiteral("Remove every screen of the History, from the disk too?"),
                    QMessageBox::Yes | QMessageBox::Cancel, m_historyWindow);
    // Only the text changes; the button still answers Yes, which the comparison below relies on.
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Clear history"));
    // Cancel is the default, so pressing Enter at once removes nothing.
    box.setDefaultButton(QMessageBox::Cancel);
    return ExecModal(box, m_context.events) == QMessageBox::Yes;
}

void PictureMenu::saveAnimation(const std::vector<AnimationFrame> &frames)
{
    // With no frames or no writer there is nothing to save, so no file is asked for.
    if (frames.empty() || !m_writeAnimation)
        return;
    const std::optional<std::string> fileName =
        ChooseAnimationFile(&m_context.window, m_context.events, QStringLiteral("Save as animation"),
                            m_saveDialog->folder(), QStringLiteral("history.gif"));
    if (!fileName)
        return;
    // A false result means no "Saved" message, though it isn't treated as an error either.
    if (m_writeAnimation(frames, scale(), *fileName))
        emit done(QStringLiteral("Saved %1").arg(QFileInfo(QFile::decodeName(fileName->c_str())).fileName()));
}

void PictureMenu::fullScreen()
{
    // Goes by the window's state, not by the entry's check mark, which the click has already
    // changed.
    m_context.setFullScreen(!m_context.window.isFullScreen());
}
