// SPDX-License-Identifier: MIT
#include "main_window.h"

#include "about.h"
#include "capture_captions.h"
#include "clipboard.h"
#include "command_error.h"
#include "error_box.h"
#include "picture_file.h"
#include "image_view.h"
#include "menu_bar_rows.h"
#include "open_dialog.h"
#include "picture_drag.h"
#include "picture_menu.h"
#include "port_setup_box.h"
#include "qt_clipboard.h"
#include "qt_event_loop.h"
#include "qt_modal.h"
#include "qt_open_dialog.h"
#include "screen_capture.h"
#include "screen_file_conversion.h"
#include "screen_file_drop.h"
#include "serial_port.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDropEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPixmap>
#include <QTimer>

#include <exception>
#include <utility>

TForm1 *Form1 = nullptr;

QIcon ProgramIcon()
{
    QIcon icon;
    for (const QFileInfo &png : QDir(QStringLiteral(":/icons")).entryInfoList(QDir::Files))
        icon.addFile(png.filePath());
    return icon;
}

TForm1::TForm1(const Backends &backends, const QString &applicationTitle, QWidget *parent)
    : QMainWindow(parent)
    , m_backends(backends)
    , m_events(backends.events)
    , m_applicationTitle(applicationTitle)
{
    Form1 = this;
    setWindowTitle(QStringLiteral("Form1"));
    setWindowIcon(ProgramIcon());
    // Minimised, the window is known by the program's title, not by its caption.
    setWindowIconText(m_applicationTitle);

    Image1 = new ImageView(this);
    setCentralWidget(Image1);
    OpenDialog1 = std::make_unique<QtOpenDialog>(this, m_events);
    createMenu();

    move(DesignedLeft, DesignedTop);
    resize(DesignedClientWidth, DesignedClientHeight + MainMenu1->heightForWidth(DesignedClientWidth));

    // Escape in this window stops a waiting capture, wherever the focus is.
    qApp->installEventFilter(this);

    FormCreate();

    PictureMenu1 = new PictureMenu(*this, m_backends.files, *FClipboard);
    Image1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Image1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &where) { PictureMenu1->popup(Image1->mapToGlobal(where)); });
    PictureDrag1 =
        new PictureDrag(*Image1, Image1->bitmap(), m_backends.files, [this] { return PictureMenu1->scale(); });
    setAcceptDrops(true);
}

TForm1::~TForm1()
{
    if (Form1 == this)
        Form1 = nullptr;
}

// The menu bar in display order. Every entry but "&IOCOM" is a command on the bar itself.
void TForm1::createMenu()
{
    // Not the desktop's native bar: the same bar everywhere, and Alt+letter runs its entries.
    MainMenu1 = new MenuBarRows(this);
    setMenuWidget(MainMenu1);

    Quit1 = addCommand(QStringLiteral("&Quit"), &TForm1::Quit1Click);
    IOGET1 = addCommand(QStringLiteral("IO&Gray"), &TForm1::IOGET1Click);
    IOWandB1 = addCommand(QStringLiteral("IO&WandB"), &TForm1::IOWandB1Click);

    IOCOM1 = MainMenu1->addMenu(QStringLiteral("&IOCOM"));
    const auto addPort = [this](const QString &caption, void (TForm1::*handler)()) {
        QAction *entry = IOCOM1->addAction(caption);
        // Check marks, not a radio group: the handlers keep exactly one checked.
        entry->setCheckable(true);
        connect(entry, &QAction::triggered, this,
                [this, handler] { runCommand([this, handler] { (this->*handler)(); }); });
        return entry;
    };
    Com11 = addPort(QStringLiteral("Com&1"), &TForm1::Com11Click);
    Com21 = addPort(QStringLiteral("Com&2"), &TForm1::Com21Click);
    Com31 = addPort(QStringLiteral("Com&3"), &TForm1::Com31Click);
    Com41 = addPort(QStringLiteral("Com&4"), &TForm1::Com41Click);
    Com21->setChecked(true);
    IOCOM1->addSeparator();
    Setupports1 = IOCOM1->addAction(QString::fromUtf8("Set &up ports\u2026"));
    connect(Setupports1, &QAction::triggered, this, [this] { runCommand([this] { Setupports1Click(); }); });
    // Each port entry names its device and its state, as they are when the drop-down opens.
    IOCOM1->setToolTipsVisible(true);
    connect(IOCOM1, &QMenu::aboutToShow, this, &TForm1::showPortStates);

    Copytoclip1 = addCommand(QStringLiteral("Copy to &clip"), &TForm1::Copytoclip1Click);
    convertwbfile1 = addCommand(QStringLiteral("c&onvert wb file"), &TForm1::convertwbfile1Click);
    Scan1 = addCommand(QStringLiteral("Con&vert gray file"), &TForm1::Scan1Click);
    // The window has no status line, so this hint is kept but never shown.
    Scan1->setStatusTip(QStringLiteral("A new file will be created withe .BMP extention"));
    About1 = addCommand(QStringLiteral("&About"), &TForm1::About1Click);
}

QAction *TForm1::addCommand(const QString &caption, void (TForm1::*handler)())
{
    QAction *entry = MainMenu1->addCommand(caption);
    connect(entry, &QAction::triggered, this, [this, handler] { runCommand([this, handler] { (this->*handler)(); }); });
    return entry;
}

void TForm1::FormCreate()
{
    FClipboard = std::make_unique<QtClipboard>();
}

QString TForm1::portName() const
{
    QString name;
    const QAction *entries[] = {Com11, Com21, Com31, Com41};
    for (int n = 0; n < 4; ++n) {
        if (entries[n]->isChecked())
            name = QStringLiteral("com%1").arg(n + 1);
    }
    return name;
}

void TForm1::runCommand(const std::function<void()> &command)
{
    try {
        command();
    } catch (const std::exception &error) {
        ShowErrorBox(this, m_applicationTitle, error, m_events);
    }
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // Closing neither hides nor destroys the window: it posts the quit request.
    event->ignore();
    m_events.postQuitRequest();
}

void TForm1::Quit1Click()
{
    close();
}

void TForm1::choosePort(QAction *entry)
{
    for (QAction *port : {Com11, Com21, Com31, Com41}) {
        if (port->isChecked() != (port == entry))
            port->setChecked(port == entry);
    }
}

void TForm1::showPortStates()
{
    const std::string configHome = ConfigHome();
    QAction *entries[] = {Com11, Com21, Com31, Com41};
    for (int n = 0; n < PortCount; ++n)
        entries[n]->setToolTip(
            QString::fromStdString(DescribePort(PortName(n + 1), configHome, m_backends.serialPorts)));
}

void TForm1::Setupports1Click()
{
    if (m_events.quitRequested())
        return;
    const std::string configHome = ConfigHome();
    TPortSetupBox box(m_backends.serialPorts, configHome, this);
    const int result = ExecModal(box, m_events);
    if (isVisible())
        activateWindow();
    if (result != QDialog::Accepted)
        return;
    for (int number = 1; number <= PortCount; ++number) {
        const std::string failed =
            SetPortDevice(PortName(number), box.chosenDevice(number), configHome, m_backends.serialPorts);
        if (!failed.empty())
            throw CommandError("Ne peut créer le lien de Com" + std::to_string(number) + " : " + failed);
    }
}

void TForm1::Com11Click()
{
    choosePort(Com11);
}
void TForm1::Com21Click()
{
    choosePort(Com21);
}
void TForm1::Com31Click()
{
    choosePort(Com31);
}
void TForm1::Com41Click()
{
    choosePort(Com41);
}

std::string TForm1::caption() const
{
    return windowTitle().toStdString();
}

void TForm1::setCaption(const std::string &text)
{
    setWindowTitle(QString::fromStdString(text));
}

bool TForm1::takeCancelRequest()
{
    return std::exchange(m_cancelRequested, false);
}

void TForm1::stopWaitingCapture()
{
    if (m_capturesWaiting > 0)
        m_cancelRequested = true;
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    // The Menu key and Shift+F10 open the picture's menu while this window is active.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()
        && static_cast<QWidget *>(watched)->window() == this && !QApplication::activePopupWidget()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Menu && key->modifiers() == Qt::NoModifier)
            || (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier)) {
            PictureMenu1->popup(Image1->mapToGlobal(Image1->rect().center()));
            return true;
        }
    }
    // Only while a capture waits, and only for this window: a drop-down menu,
    // the About box or a dialog keep their own Escape. The menu bar would
    // otherwise take it to leave the entry that started the capture.
    if (m_capturesWaiting > 0 && event->type() == QEvent::KeyPress && watched->isWidgetType()
        && static_cast<QWidget *>(watched)->window() == this) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            m_cancelRequested = true;
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::capture(CaptureKind kind)
{
    // The entry that started it is not left highlighted while the capture waits.
    for (int r = 0; r < MainMenu1->rowCount(); ++r)
        MainMenu1->row(r)->setActiveAction(nullptr);
    // The busy cursor while any capture waits, nested ones included: the
    // arrow with an hourglass, as the window stays usable.
    struct Waiting
    {
        TForm1 &window;
        explicit Waiting(TForm1 &form)
            : window(form)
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
    // While the series is on, every screen drawn is saved and the next one awaited on the same port.
    const std::string port = portName().toStdString();
    const CaptureContext context{m_backends.serialPorts, m_events, m_backends.clock, progress, Image1->bitmap()};
    for (;;) {
        const CaptureEnd end = CaptureScreen(kind, port, context);
        if (PictureMenu1->seriesFolder().isEmpty())
            return;
        if (end != CaptureEnd::Drawn) {
            PictureMenu1->endSeries();
            return;
        }
        PictureMenu1->saveToSeries();
    }
}

void TForm1::dragEnterEvent(QDragEnterEvent *event)
{
    // The picture dragged from this window is not a screen file to convert.
    if (event->source() == nullptr && !DroppedScreenFile(*event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent *event)
{
    const QString source = DroppedScreenFile(*event->mimeData());
    if (event->source() != nullptr || source.isEmpty())
        return;
    event->acceptProposedAction();
    // The menu waits for a choice: first let the drop end for the program it came from.
    const QPoint where = mapToGlobal(event->position().toPoint());
    QTimer::singleShot(0, this, [this, source, where] { convertDroppedFile(source, where); });
}

void TForm1::convertDroppedFile(const QString &source, const QPoint &where)
{
    const std::optional<ScreenFileKind> kind = ChooseDropCommand(this, where);
    if (!kind)
        return;
    runCommand([&] {
        ConvertNamedScreenFile(*kind, QFile::encodeName(source).toStdString(), m_backends.files, Image1->bitmap());
    });
}

void TForm1::IOGET1Click()
{
    capture(CaptureKind::FourLevel);
}

void TForm1::IOWandB1Click()
{
    capture(CaptureKind::TwoLevel);
}

void TForm1::Copytoclip1Click()
{
    CopyImageToClipboard(Image1->bitmap(), *FClipboard);
}

void TForm1::convertwbfile1Click()
{
    ConvertScreenFile(ScreenFileKind::Mono, *OpenDialog1, m_backends.files, Image1->bitmap());
}

void TForm1::Scan1Click()
{
    ConvertScreenFile(ScreenFileKind::Gray, *OpenDialog1, m_backends.files, Image1->bitmap());
}

void TForm1::About1Click()
{
    if (!AboutBox)
        return;
    ExecModal(*AboutBox, m_events);
    if (isVisible())
        activateWindow();
}
