// SPDX-License-Identifier: MIT
// "Share live view" in the real main window: the entry and its dialog, where
// the server listens, the address and its QR code read back with zbarimg, the
// viewers counted over the picture, the window's screens served, and the
// sharing stopped, over raw sockets on 127.0.0.1.
#include "capture_session.h"
#include "helpers/modal_script.h"
#include "helpers/picture_checks.h"
#include "helpers/window_fixture.h"
#include "live_share.h"
#include "live_view.h"
#include "main_window.h"
#include "picture_menu.h"
#include "picture_view.h"
#include "qr_code.h"
#include "share_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace {

// An asymmetric screen in all four levels.
ScreenPlanes SomeScreen(int seed)
{
    ScreenPlanes planes{};
    for (std::size_t i = 0; i < planes.size(); ++i)
        planes[i] = static_cast<std::uint8_t>(i * 29 + i / 7 + static_cast<std::size_t>(seed));
    return planes;
}

struct Answer
{
    int status = 0; // 0: no answer
    QByteArray body;
};

// One GET over a socket of its own, read to its end.
Answer Get(int port, const QString &path)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
    if (!socket.waitForConnected(2000))
        return {};
    socket.write("GET " + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray bytes;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
        bytes += socket.readAll();
    bytes += socket.readAll();
    const qsizetype headEnd = bytes.indexOf("\r\n\r\n");
    const QList<QByteArray> statusLine = bytes.left(bytes.indexOf("\r\n")).split(' ');
    if (headEnd < 0 || statusLine.size() < 2)
        return {};
    return {statusLine.at(1).toInt(), bytes.mid(headEnd + 4)};
}

// A click on the choice's round button: the rest of its row is no part of it.
void Choose(QRadioButton *choice)
{
    QTest::mouseClick(choice, Qt::LeftButton, {}, QPoint(8, choice->height() / 2));
}

// Whether a connection to that port of 127.0.0.1 is refused.
bool Refused(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
    return !socket.waitForConnected(2000) && socket.error() == QAbstractSocket::ConnectionRefusedError;
}

// The local addresses the kernel has listening TCP sockets on for that port,
// as /proc/net/tcp writes them ("0100007F" for 127.0.0.1, "00000000" for all).
QStringList ListeningOn(int port)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return {QStringLiteral("unreadable")};
    QStringList found;
    const QString portHex = QStringLiteral("%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QStringList fields = QString::fromLatin1(line).simplified().split(QLatin1Char(' '));
        // Fields: number, local address, remote address, state ("0A": listening)…
        if (fields.size() > 3 && fields.at(3) == QStringLiteral("0A")
            && fields.at(1).endsWith(QLatin1Char(':') + portHex))
            found << fields.at(1).section(QLatin1Char(':'), 0, 0);
    }
    return found;
}

// What zbarimg reads in the image: the texts of the codes it finds.
QString Decoded(const QImage &image)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("code.png"));
    if (!image.save(name))
        return QStringLiteral("(not saved)");
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), name});
    if (!zbar.waitForFinished(20000))
        return QStringLiteral("(zbarimg did not end)");
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

// Colours in the image other than black and white: a code drawn blurred has them.
int GraysIn(const QImage &image)
{
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    int grays = 0;
    for (int y = 0; y < gray.height(); ++y)
        for (int x = 0; x < gray.width(); ++x)
            grays += gray.pixelColor(x, y).value() % 255 != 0 ? 1 : 0;
    return grays;
}

} // namespace

class TestLiveShare : public QObject, private WindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        keepDialogSettingsApart();
        if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty())
            QFAIL("zbarimg is missing: tools/deps.sh test installs zbar-tools");
    }
    void init() { openWindow(); }
    void cleanup() { closeWindow(); }

    void qrCodeDrawn_data();
    void qrCodeDrawn();
    void sharesFromTheEntry();
    void listensWhereChosen_data();
    void listensWhereChosen();
    void copyAddress();
    void codeInTheDialog();
    void startFails();
    void stops_data();
    void stops();
    void viewersCounted_data();
    void viewersCounted();
    void screensServed();

private:
    // Chooses the entry and returns the dialog it opened.
    ShareDialog *share();
    int sharedPort() const { return m_window->liveShare().port(); }
    QString shownAddress() const { return m_menu->shareDialog()->address()->text(); }
};

ShareDialog *TestLiveShare::share()
{
    m_menu->entries().shareLiveView->trigger();
    ShareDialog *dialog = m_menu->shareDialog();
    // Clicks reach its buttons once it is laid out and shown.
    if (dialog && !QTest::qWaitForWindowExposed(dialog))
        qWarning("the dialog is not shown");
    return dialog;
}

// Whole pixels a module, the quiet zone all round, read back by a decoder
// at its smallest and at projector size.
void TestLiveShare::qrCodeDrawn_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("side");
    const QString url = QStringLiteral("http://192.0.2.2:43127/0123456789abcdef0123456789abcdef/");
    QTest::newRow("an address, one pixel a module") << url << 1;
    QTest::newRow("an address, full screen") << url << 1080;
    QTest::newRow("an odd side leaves pixels over") << url << 301;
    QTest::newRow("case kept") << QStringLiteral("http://Host:1/AbC/") << 200;
}

void TestLiveShare::qrCodeDrawn()
{
    QFETCH(QString, text);
    QFETCH(int, side);
    const std::optional<QrCode> code = EncodeQrCode(text.toStdString());
    QVERIFY(code);
    const QImage image = DrawQrCode(*code, side);
    const int modules = code->size + 2 * QrQuietZone;
    const int pixels = std::max(1, side / modules);
    QCOMPARE(image.size(), QSize(modules * pixels, modules * pixels));
    QCOMPARE(GraysIn(image), 0);
    // The quiet zone: nothing dark in the outer four modules.
    const QRect code_area(QrQuietZone * pixels, QrQuietZone * pixels, code->size * pixels, code->size * pixels);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!code_area.contains(x, y) && image.pixelColor(x, y).value() != 255)
                QFAIL(qPrintable(QStringLiteral("dark at %1,%2, in the quiet zone").arg(x).arg(y)));
    // Each module a square of one colour: every pixel as the module's corner.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != image.pixel(x / pixels * pixels, y / pixels * pixels))
                QFAIL(qPrintable(QStringLiteral("module split at %1,%2").arg(x).arg(y)));
    // zbar needs a few pixels a module.
    QCOMPARE(Decoded(pixels < 3 ? image.scaled(image.size() * 4) : image), text);
}

void TestLiveShare::sharesFromTheEntry()
{
    QAction *entry = m_menu->entries().shareLiveView;
    ShareDialog *dialog = share();
    QVERIFY(entry->isChecked());
    QVERIFY(dialog && dialog->isVisible());
    QVERIFY(dialog->thisComputer()->isChecked());
    QVERIFY(!dialog->localNetwork()->isChecked());
    const QRegularExpressionMatch address =
        QRegularExpression(QStringLiteral("^http://127\\.0\\.0\\.1:(\\d+)/([0-9a-f]{32})/$")).match(shownAddress());
    QVERIFY2(address.hasMatch(), qPrintable(shownAddress()));
    QCOMPARE(address.captured(1).toInt(), sharedPort());
    const Answer page = Get(sharedPort(), QStringLiteral("/%1/").arg(address.captured(2)));
    QCOMPARE(page.status, 200);
    QVERIFY(page.body.contains("<html"));
    QCOMPARE(Get(sharedPort(), QStringLiteral("/%1/").arg(QString(32, QLatin1Char('0')))).status, 404);
}

void TestLiveShare::listensWhereChosen_data()
{
    QTest::addColumn<bool>("localNetwork");
    QTest::addColumn<QString>("listening");
    QTest::newRow("this computer only") << false << "0100007F";
    QTest::newRow("the local network") << true << "00000000";
}

void TestLiveShare::listensWhereChosen()
{
    QFETCH(bool, localNetwork);
    QFETCH(QString, listening);
    ShareDialog *dialog = share();
    const int firstPort = sharedPort();
    const QString firstAddress = shownAddress();
    Choose(dialog->localNetwork());
    if (!localNetwork)
        Choose(dialog->thisComputer());
    QVERIFY(m_menu->entries().shareLiveView->isChecked());
    QCOMPARE(dialog->localNetwork()->isChecked(), localNetwork);
    QCOMPARE(ListeningOn(sharedPort()), QStringList{listening});
    // Each start a new server: the old address leads nowhere any more (its
    // port may have been taken again by the next start).
    const QString token = shownAddress().section(QLatin1Char('/'), 3, 3);
    const QString firstToken = firstAddress.section(QLatin1Char('/'), 3, 3);
    QVERIFY(Refused(firstPort) || Get(firstPort, QStringLiteral("/%1/").arg(firstToken)).status == 404);
    QVERIFY(token != firstToken);
    QCOMPARE(Get(sharedPort(), QStringLiteral("/%1/").arg(token)).status, 200);
    // On the network, the addresses others can reach, never 0.0.0.0.
    QStringList hosts;
    for (const std::string &host : ReachableHosts())
        hosts << QString::fromStdString(host);
    QStringList expected;
    for (const QString &host : localNetwork && !hosts.isEmpty() ? hosts : QStringList{QStringLiteral("127.0.0.1")})
        expected << QStringLiteral("http://%1:%2/%3/").arg(host).arg(sharedPort()).arg(token);
    QCOMPARE(shownAddress(), expected.join(QLatin1Char('\n')));
    if (localNetwork && hosts.isEmpty())
        qWarning("no interface up beside the loopback one: the address shown is the loopback one");
}

void TestLiveShare::copyAddress()
{
    QApplication::clipboard()->setText(QStringLiteral("before"));
    ShareDialog *dialog = share();
    Choose(dialog->localNetwork());
    QTest::mouseClick(dialog->copyAddress(), Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->text(), m_window->liveShare().addresses().value(0));
    QVERIFY(shownAddress().startsWith(QApplication::clipboard()->text()));
}

// The code as the dialog draws it on the screen, and shown large.
void TestLiveShare::codeInTheDialog()
{
    ShareDialog *dialog = share();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    const QString address = m_window->liveShare().addresses().value(0);
    const QImage shown = dialog->code()->grab().toImage();
    QCOMPARE(GraysIn(shown), 0);
    QCOMPARE(Decoded(shown), address);

    QTest::mouseClick(dialog->showLarge(), Qt::LeftButton);
    QrCodeView *large = dialog->largeCode();
    QVERIFY(large && QTest::qWaitForWindowExposed(large));
    QVERIFY(large->isFullScreen());
    const QImage code = large->picture();
    // Big enough for the back of a room: the whole screen's height but the
    // address's line, less what whole pixels a module leave over.
    const int modules = EncodeQrCode(address.toStdString())->size + 2 * QrQuietZone;
    QVERIFY2(code.height() > large->height() * 9 / 10 - modules, qPrintable(QString::number(code.height())));
    QCOMPARE(Decoded(large->grab().toImage()), address);
    QTest::keyClick(large, Qt::Key_Escape);
    QVERIFY(!large->isVisible());
    QVERIFY(m_window->liveShare().on());
}

// No socket to be had: every descriptor the process may open is taken.
void TestLiveShare::startFails()
{
#ifdef __SANITIZE_ADDRESS__
    QSKIP("the sanitizers check memory through a pipe of their own, which no descriptor is left for");
#endif
    rlimit limit{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    const rlimit before = limit;
    std::vector<int> taken;
    const auto giveBack = qScopeGuard([&] {
        for (const int fd : taken)
            ::close(fd);
        ::setrlimit(RLIMIT_NOFILE, &before);
    });
    limit.rlim_cur = 256;
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    for (int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC); fd >= 0; fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC))
        taken.push_back(fd);
    QString text, details;
    ModalScript script({[&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        text = box->text();
        details = box->detailedText();
        box->button(QMessageBox::Ok)->click();
    }});
    m_menu->entries().shareLiveView->trigger();
    QTRY_VERIFY(script.done());
    QCOMPARE(text, QStringLiteral("Ne peut partager la vue en direct."));
    QVERIFY2(details.contains(QStringLiteral("Too many open files")), qPrintable(details));
    QVERIFY(!m_window->liveShare().on());
    QVERIFY(!m_menu->entries().shareLiveView->isChecked());
    QVERIFY(!m_menu->shareDialog() || !m_menu->shareDialog()->isVisible());
    QCOMPARE(m_window->pictureView()->indicator(), QString());
}

void TestLiveShare::stops_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("entry unchecked") << "entry";
    QTest::newRow("Stop sharing") << "button";
    QTest::newRow("quit request") << "quit";
}

void TestLiveShare::stops()
{
    QFETCH(QString, how);
    ShareDialog *dialog = share();
    const int port = sharedPort();
    // A viewer connected: its connection goes as well.
    QTcpSocket viewer;
    viewer.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
    QVERIFY(viewer.waitForConnected(2000));
    viewer.write(QStringLiteral("GET /%1/events HTTP/1.1\r\nHost: x\r\n\r\n")
                     .arg(m_window->liveShare().addresses().value(0).section(QLatin1Char('/'), 3, 3))
                     .toUtf8());
    QVERIFY(viewer.waitForReadyRead(2000));
    if (how == QStringLiteral("entry"))
        m_menu->entries().shareLiveView->trigger();
    else if (how == QStringLiteral("button"))
        QTest::mouseClick(dialog->stopSharing(), Qt::LeftButton);
    else
        m_window->events().postQuitRequest();
    QTRY_VERIFY(!m_window->liveShare().on());
    QVERIFY(!m_menu->entries().shareLiveView->isChecked());
    QVERIFY(!dialog->isVisible());
    QVERIFY(Refused(port));
    QCOMPARE(ListeningOn(port), QStringList());
    viewer.readAll();
    QVERIFY(viewer.state() == QAbstractSocket::UnconnectedState || viewer.waitForDisconnected(2000));
}

// Viewers connect to the push channel and leave; the indicator over the
// picture counts them, with a session on or none.
void TestLiveShare::viewersCounted_data()
{
    QTest::addColumn<bool>("keepReceiving");
    // What the indicator starts with; the count follows it.
    QTest::addColumn<QString>("session");
    QTest::newRow("no session") << false << QString::fromUtf8("● SHARED");
    QTest::newRow("Keep receiving") << true << QString::fromUtf8("● LIVE 0 · 0:");
}

void TestLiveShare::viewersCounted()
{
    QFETCH(bool, keepReceiving);
    QFETCH(QString, session);
    PictureView *view = m_window->pictureView();
    if (keepReceiving)
        m_window->captureSession().setKeepReceiving(true);
    share();
    const auto counted = [&](const QString &viewers) {
        const QString &shown = view->indicator();
        return shown.startsWith(session) && shown.endsWith(QString::fromUtf8(" · ") + viewers);
    };
    QVERIFY2(counted(QStringLiteral("0 viewers")), qPrintable(view->indicator()));
    const QString token = m_window->liveShare().addresses().value(0).section(QLatin1Char('/'), 3, 3);
    std::vector<std::unique_ptr<QTcpSocket>> viewers;
    const auto connectViewer = [&] {
        auto viewer = std::make_unique<QTcpSocket>();
        viewer->connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(sharedPort()));
        QVERIFY(viewer->waitForConnected(2000));
        viewer->write(QStringLiteral("GET /%1/events HTTP/1.1\r\nHost: x\r\n\r\n").arg(token).toUtf8());
        viewers.push_back(std::move(viewer));
    };
    connectViewer();
    QTRY_VERIFY2(counted(QStringLiteral("1 viewer")), qPrintable(view->indicator()));
    connectViewer();
    QTRY_VERIFY2(counted(QStringLiteral("2 viewers")), qPrintable(view->indicator()));
    // A viewer gone is noticed when a screen can't reach it: the first one
    // sent after it left only brings the peer's reset back.
    viewers.back()->abort();
    for (int seed = 0; seed < 20 && !counted(QStringLiteral("1 viewer")); ++seed) {
        m_window->showScreen(SomeScreen(seed), QStringLiteral("Com2"));
        QTest::qWait(100);
    }
    QVERIFY2(counted(QStringLiteral("1 viewer")), qPrintable(view->indicator()));
    // A page that is not the push channel is no viewer.
    QCOMPARE(Get(sharedPort(), QStringLiteral("/%1/").arg(token)).status, 200);
    QTest::qWait(200);
    QVERIFY2(counted(QStringLiteral("1 viewer")), qPrintable(view->indicator()));
    m_menu->entries().shareLiveView->trigger();
    if (keepReceiving)
        QVERIFY2(view->indicator().startsWith(session) && !view->indicator().contains(QStringLiteral("viewer")),
                 qPrintable(view->indicator()));
    else
        QCOMPARE(view->indicator(), QString());
}

// Every screen that reaches the picture goes to the viewers, from the one
// shown before the sharing started on.
void TestLiveShare::screensServed()
{
    share();
    const QString token = m_window->liveShare().addresses().value(0).section(QLatin1Char('/'), 3, 3);
    const QString png = QStringLiteral("/%1/screen.png").arg(token);
    QCOMPARE(Get(sharedPort(), png).status, 404);
    m_menu->entries().shareLiveView->trigger();

    m_window->showScreen(SomeScreen(1), QStringLiteral("Com2"));
    share();
    const QString shownFirst = QStringLiteral("/%1/screen.png")
                                   .arg(m_window->liveShare().addresses().value(0).section(QLatin1Char('/'), 3, 3));
    for (int seed : {1, 2, 3}) {
        if (seed > 1)
            m_window->showScreen(SomeScreen(seed), seed == 2 ? QStringLiteral("Com2") : QStringLiteral("a.GRB"));
        const Answer answer = Get(sharedPort(), shownFirst);
        QCOMPARE(answer.status, 200);
        const QImage served = QImage::fromData(answer.body, "PNG").convertToFormat(QImage::Format_RGB888);
        QCOMPARE(served.size(), QSize(ImageBitmap::Width, ImageBitmap::Height));
        const ImageBitmap &picture = m_window->pictureView()->picture();
        QCOMPARE(PixelsOf(picture), PixelsOf(PictureOf(SomeScreen(seed))));
        for (int y = 0; y < ImageBitmap::Height; ++y)
            for (int x = 0; x < ImageBitmap::Width; ++x) {
                const Rgb pixel = picture.pixel(x, y);
                if (served.pixel(x, y) != qRgb(pixel.red, pixel.green, pixel.blue))
                    QFAIL(qPrintable(QStringLiteral("screen %1 differs at %2,%3").arg(seed).arg(x).arg(y)));
            }
    }
}

QTEST_MAIN(TestLiveShare)
#include "tst_live_share.moc"
