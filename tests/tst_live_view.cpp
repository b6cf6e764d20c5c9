// SPDX-License-Identifier: MIT
// The live view's server over real sockets on the loopback: what it serves,
// and what it refuses, drops or limits, written as raw bytes.
#include "live_view.h"
#include "picture_file.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Short limits, so that each time-out shows within a test's patience.
LiveViewLimits quickLimits()
{
    // Fields not set here, such as queuedScreens, keep the defaults of LiveViewLimits. Tests that
    // hold connections open on purpose raise idle and request again, or these short values would
    // close them first.
    LiveViewLimits limits;
    limits.idle = 1s;
    limits.request = 1000ms;
    limits.perAddress = 8;
    limits.connections = 64;
    return limits;
}

// Callers need no null check: a failed start ends the whole test program through qFatal with the
// system's error text. `changed` gets the number of viewers; an empty one is allowed, and most
// tests pass none.
std::unique_ptr<LiveView> startView(const LiveViewLimits &limits = quickLimits(), LiveView::ViewersChanged changed = {},
                                    const std::string &host = "127.0.0.1")
{
    // Port 0 asks for any free port, so several servers can run at once; tests must ask
    // view->port() for the real one.
    LiveViewStart started = LiveView::Start(LiveViewAddress{host, 0}, limits, std::move(changed));
    if (!started.view)
        qFatal("the live view did not start: %s", std::strerror(started.error));
    // The pointer is a member of `started`, not a local of its own, so it is not moved implicitly,
    // and a unique_ptr cannot be copied.
    return std::move(started.view);
}

// A client socket, connected from `from` (any 127.x.y.z is the loopback).
class Client
{
public:
    // The source address matters because the server limits connections per address: clients that
    // must not share a count connect from different ones. A `receiveBuffer` of 0 keeps the
    // system's size.
    Client(std::uint16_t port, const char *from = "127.0.0.1", const char *to = "127.0.0.1", int receiveBuffer = 0)
    {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Set before the connect, since TCP agrees on its window scale in the handshake. A small
        // buffer makes a client that does not read hold up the server's sends much sooner.
        if (receiveBuffer > 0)
            setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        // The port stays zero, so the system picks a free source port. Binding must come before
        // the connect, which would otherwise choose the source address itself.
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from, &local.sin_addr);
        // A failure here shows in the connect's error.
        (void)bind(m_fd, reinterpret_cast<const sockaddr *>(&local), sizeof local);
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(port);
        inet_pton(AF_INET, to, &remote.sin_addr);
        m_connected = ::connect(m_fd, reinterpret_cast<const sockaddr *>(&remote), sizeof remote) == 0;
        // errno is saved at once, before another call can overwrite it; startup-refusal tests
        // compare it with ECONNREFUSED.
        m_error = m_connected ? 0 : errno;
    }
    ~Client() { close(m_fd); }
    // The object owns its descriptor. A copy would close the same number twice, and by then the
    // number could belong to another socket.
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    bool connected() const { return m_connected; }
    int error() const { return m_error; }
    int fd() const { return m_fd; }

    // MSG_NOSIGNAL turns a write to a closed connection into a plain error. Without it the SIGPIPE
    // signal would end the test program, and several tests do write to a server that may have
    // closed already.
    void send(const std::string &bytes) const
    {
        // A peer that closed already makes this fail; what it read shows why.
        (void)::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    // Ends only the sending side: the server sees the end of input, while its answer can still be
    // read here.
    void halfClose() const { shutdown(m_fd, SHUT_WR); }

    // Reads until the server closes or `limit` passes; whether it closed.
    bool readUntilClosed(std::chrono::milliseconds limit) { return readUntil(limit, {}); }

    // Reads until `wanted` is in what came, the server closes, or `limit` passes.
    bool readUntil(std::chrono::milliseconds limit, const std::string &wanted)
    {
        // What came is kept in m_received across calls, so a text that arrived during an earlier
        // wait is found at once without reading. The search comes before the poll, so text that
        // arrived just ahead of a close still counts as found.
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < limit.count()) {
            if (!wanted.empty() && m_received.find(wanted) != std::string::npos)
                return true;
            pollfd ready{m_fd, POLLIN, 0};
            // Waits in steps of 20 ms, so the time limit is looked at again even when nothing
            // comes.
            if (poll(&ready, 1, 20) <= 0)
                continue;
            char buffer[65536];
            const ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
            // Zero is an orderly close and a negative value an error such as a reset; both count
            // as closed. That is success only when the caller waited for nothing else, because a
            // wanted text would have been found at the top of the loop.
            if (n <= 0) {
                m_closed = true;
                return wanted.empty();
            }
            m_received.append(buffer, static_cast<std::size_t>(n));
        }
        return false;
    }

    const std::string &received() const { return m_received; }
    bool closed() const { return m_closed; }
    // 200 from "HTTP/1.1 200 OK", or 0 for no status line.
    int status() const
    {
        if (!m_received.starts_with("HTTP/1."))
            return 0;
        // "HTTP/1.1 " is nine characters long, so the number starts at offset 9; atoi stops at the
        // space after it.
        return std::atoi(m_received.c_str() + 9);
    }
    std::string body() const
    {
        // Gives an empty string until the blank line that ends the headers has come; the 4 skips
        // that line's own characters.
        const std::size_t end = m_received.find("\r\n\r\n");
        return end == std::string::npos ? std::string() : m_received.substr(end + 4);
    }
    // Without a blank line find gives npos, and substr then returns all that came.
    std::string headers() const { return m_received.substr(0, m_received.find("\r\n\r\n")); }

private:
    int m_fd = -1;
    bool m_connected = false;
    int m_error = 0;
    bool m_closed = false;
    std::string m_received;
};

std::string get(const std::string &path)
{
    // "Connection: close" makes the server end the connection after its answer. The tests use that
    // close as the end of the answer, so they need not parse a length.
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
}

// An asymmetric screen of all four levels, different for each seed.
ScreenPlanes testScreen(unsigned seed)
{
    // The C++ standard fixes this generator's sequence, so a seed gives the same screen each time.
    // Tests can thus show a screen, then build it again from its seed to compare.
    std::mt19937 random(seed);
    ScreenPlanes planes{};
    for (std::uint8_t &byte : planes)
        byte = static_cast<std::uint8_t>(random());
    return planes;
}

std::string base64Of(const std::vector<std::uint8_t> &bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), static_cast<qsizetype>(bytes.size()))
        .toBase64()
        .toStdString();
}

QImage screenImage(const ScreenPlanes &planes)
{
    // RGB32 is also the format sessionGif converts each decoded frame to, so the two images can be
    // compared directly.
    QImage image(ScreenWidth, ScreenHeight, QImage::Format_RGB32);
    for (int row = 0; row < ScreenHeight; ++row)
        for (int column = 0; column < ScreenWidth; ++column) {
            const Rgb colour = GrayPalette[static_cast<std::size_t>(PixelLevel(planes, row, column))];
            image.setPixel(column, row, qRgb(colour.red, colour.green, colour.blue));
        }
    return image;
}

// The server still answers someone else.
bool stillServes(const LiveView &view)
{
    Client other(view.port(), "127.0.0.9");
    other.send(get("/" + view.token() + "/"));
    other.readUntilClosed(3000ms);
    return other.status() == 200;
}

} // namespace

// Qt Test runs each private slot as a test, once per row of the matching _data slot. The class
// keeps no state: tests that need a server start their own on a free port, so their order does not
// matter.
class TestLiveView : public QObject
{
    Q_OBJECT

private slots:
    void refusals_data();
    void refusals();
    void slowRequest();
    void latestScreen();
    void page();
    void pushChannel();
    void sessionGif();
    void tokens();
    void connectionLimits_data();
    void connectionLimits();
    void viewerThatNeverReads();
    void stopClosesEverything();
    void listensWhereAsked();
    void startFailures();
    void addresses_data();
    void addresses();
};

// Each request as raw bytes ("TOKEN" stands for the server's token), and the
// status it must get: 0 for none, the connection closed within the time-out.
void TestLiveView::refusals_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    // When true, the client shuts down its sending side right after the request.
    QTest::addColumn<bool>("halfClose");

    const QByteArray end = " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    QTest::newRow("the page") << "GET /TOKEN/" + end << 200 << false;
    QTest::newRow("the page, HEAD") << "HEAD /TOKEN/" + end << 200 << false;
    QTest::newRow("the page, with a query") << "GET /TOKEN/?x=1" + end << 200 << false;
    QTest::newRow("HTTP/1.0 without a host") << QByteArray("GET /TOKEN/ HTTP/1.0\r\n\r\n") << 200 << false;
    // A path without the right token gets the same 404 as a missing file under the right one, so
    // the status does not tell the two apart.
    QTest::newRow("no token") << "GET /" + end << 404 << false;
    QTest::newRow("a wrong token") << "GET /0123456789abcdef0123456789abcdef/" + end << 404 << false;
    QTest::newRow("the token in capitals") << "GET /UPPERTOKEN/" + end << 404 << false;
    QTest::newRow("half the token") << "GET /HALFTOKEN/" + end << 404 << false;
    QTest::newRow("the token with no slash") << "GET /TOKEN" + end << 404 << false;
    QTest::newRow("the token twice") << "GET /TOKEN/TOKEN/" + end << 404 << false;
    QTest::newRow("no such file") << "GET /TOKEN/index.html" + end << 404 << false;
    // The path goes out exactly as written. A browser would resolve the dots before sending, so
    // only raw bytes can show how the server treats them.
    QTest::newRow("a file of the system") << "GET /TOKEN/../../../../etc/passwd" + end << 404 << false;
    QTest::newRow("dot dot back to the page") << "GET /TOKEN/../TOKEN/" + end << 404 << false;
    QTest::newRow("encoded dot dot") << "GET /TOKEN/%2e%2e/%2e%2e/etc/passwd" + end << 404 << false;
    QTest::newRow("encoded slash") << "GET /TOKEN/..%2f..%2fetc%2fpasswd" + end << 404 << false;
    QTest::newRow("dot dot before the token") << "GET /%2e%2e/TOKEN/" + end << 404 << false;
    QTest::newRow("an absolute URI") << "GET http://127.0.0.1/TOKEN/" + end << 404 << false;
    QTest::newRow("an absolute URI of a file") << "GET file:///etc/passwd" + end << 404 << false;
    // This request does not ask for the connection to be closed, yet the test demands a close, so
    // the server must end it by itself.
    QTest::newRow("a proxy's CONNECT") << QByteArray("CONNECT 127.0.0.1:22 HTTP/1.1\r\nHost: x\r\n\r\n") << 405
                                       << false;
    QTest::newRow("POST") << "POST /TOKEN/" + end << 405 << false;
    QTest::newRow("POST with a body") << QByteArray(
        "POST /TOKEN/ HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello")
                                      << 405 << false;
    QTest::newRow("PUT") << "PUT /TOKEN/screen.png" + end << 405 << false;
    QTest::newRow("DELETE") << "DELETE /TOKEN/screen.png" + end << 405 << false;
    QTest::newRow("OPTIONS, as a cross-origin preflight")
        << QByteArray("OPTIONS /TOKEN/screen.png HTTP/1.1\r\nHost: x\r\nOrigin: http://evil.example\r\n"
                      "Access-Control-Request-Method: GET\r\nConnection: close\r\n\r\n")
        << 405 << false;
    // The method is refused whatever the path is: a 405 rather than a 404 here means that the
    // answer says nothing about the token.
    QTest::newRow("POST with a wrong token") << "POST /nothing/" + end << 405 << false;
    QTest::newRow("HTTP/1.1 without a host") << QByteArray("GET /TOKEN/ HTTP/1.1\r\n\r\n") << 400 << false;
    // The same 20,000 bytes give 414 in the request line and 431 in a header, so the status shows
    // which part was too long.
    QTest::newRow("an oversized request line") << "GET /TOKEN/" + QByteArray(20000, 'a') + end << 414 << false;
    QTest::newRow("an oversized header") << "GET /TOKEN/ HTTP/1.1\r\nHost: x\r\nX-Big: " + QByteArray(20000, 'b')
                                                + "\r\n\r\n"
                                         << 431 << false;
    // No single line is long here; the sum is. The lines take 8 to 11 bytes each: 10 of 8, 90 of
    // 9, 900 of 10 and 2,000 of 11 make 31,890 bytes.
    QByteArray flood = "GET /TOKEN/ HTTP/1.1\r\nHost: x\r\n";
    for (int i = 0; i < 3000; ++i)
        flood += "X-" + QByteArray::number(i) + ": v\r\n";
    QTest::newRow("a header flood") << flood + "\r\n" << 431 << false;
    // The length must be given, because the first byte is zero and would otherwise end the string
    // at once: 4 raw bytes, 7 letters and 4 line-end characters make 15.
    QTest::newRow("garbage") << QByteArray("\x00\xff\x13\x37"
                                           "garbage\r\n\r\n",
                                           15)
                             << 0 << false;
    // The blank line that ends the headers is missing, so the server can only wait until its
    // time-out and close without a status.
    QTest::newRow("a request never finished") << QByteArray("GET /TOKEN/ HTTP/1.1\r\nHost: x\r\n") << 0 << false;
    QTest::newRow("nothing at all") << QByteArray() << 0 << false;
    // A TLS 1.2 ClientHello's record and handshake headers, then part of its body.
    QTest::newRow("TLS spoken to the HTTP port")
        << QByteArray::fromHex("16030100c4010000c00303" + QByteArray(64, 'a') + "000020c02bc02fc02cc030") << 0 << false;
    // The end of input comes before the blank line, so no answer is due. In the next row the
    // request is whole, and the half-close must not cost the client its answer.
    QTest::newRow("half-closed in the middle of a request")
        << QByteArray("GET /TOKEN/ HTTP/1.1\r\nHost: x\r\n") << 0 << true;
    QTest::newRow("half-closed after a whole request") << "GET /TOKEN/" + end << 200 << true;
}

void TestLiveView::refusals()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    QFETCH(bool, halfClose);
    const std::unique_ptr<LiveView> view = startView();
    const QByteArray token = QByteArray::fromStdString(view->token());
    // The longer marks must go first, since both contain "TOKEN". Replaced in the other order,
    // "/UPPERTOKEN/" would become "/UPPER" followed by the real token, and the row would test
    // something else.
    request.replace("UPPERTOKEN", token.toUpper());
    request.replace("HALFTOKEN", token.left(token.size() / 2));
    request.replace("TOKEN", token);

    Client client(view->port());
    QVERIFY(client.connected());
    client.send(request.toStdString());
    if (halfClose)
        client.halfClose();
    QElapsedTimer timer;
    timer.start();
    // The request time-out is 1 s here: the server ends it by then, whatever came.
    QVERIFY2(client.readUntilClosed(4000ms), "the connection stayed open");
    // The 4 s above only bound the wait. The real demand is 2.5 s, the 1 s time-out with room for
    // a slow machine.
    QVERIFY2(timer.elapsed() < 2500, qPrintable(QString::number(timer.elapsed()) + " ms"));
    QCOMPARE(client.status(), status);
    const std::string headers = client.headers();
    // Without these headers a browser does not let a script from another origin read the answer.
    QVERIFY(headers.find("Access-Control") == std::string::npos);
    // Status 0 has no headers at all, and 400, 414 and 431 are exempt. For the rows above that
    // leaves 200, 404 and 405.
    if (status != 0 && status != 400 && status != 414 && status != 431) {
        QVERIFY(headers.find("X-Content-Type-Options: nosniff") != std::string::npos);
        QVERIFY(headers.find("Content-Security-Policy: default-src 'none';") != std::string::npos);
    }
    // A refusal must not carry the program's name, which someone without the token could otherwise
    // learn.
    if (status != 200)
        QVERIFY(client.body().find("Corvane") == std::string::npos);
    // HTTP requires a 405 answer to list the methods that are allowed.
    if (status == 405)
        QVERIFY(headers.find("Allow: GET, HEAD") != std::string::npos);
    // The text "root:" normally opens the system's password file, so this fails if one of the path
    // rows got through to it.
    QVERIFY(client.received().find("root:") == std::string::npos);
    QVERIFY(stillServes(*view));
}

// A byte every 300 ms never lets the idle time-out (1 s here) pass: the
// request's own time-out (1 s) closes it, and the others are served meanwhile.
void TestLiveView::slowRequest()
{
    const std::unique_ptr<LiveView> view = startView();
    Client slow(view->port());
    const std::string request = get("/" + view->token() + "/");
    QElapsedTimer timer;
    timer.start();
    // The wait for a close also sets the pace between bytes. With a 32-character token the request
    // has 87 bytes and would take about 26 s to send, so it cannot be complete before the 1 s
    // limit.
    for (const char byte : request) {
        slow.send(std::string(1, byte));
        if (slow.readUntilClosed(300ms))
            break;
        QVERIFY(timer.elapsed() < 4000);
    }
    QVERIFY(slow.closed());
    QCOMPARE(slow.status(), 0);
    QVERIFY2(timer.elapsed() < 2500, qPrintable(QString::number(timer.elapsed()) + " ms"));
    QVERIFY(stillServes(*view));
}

void TestLiveView::latestScreen()
{
    const std::unique_ptr<LiveView> view = startView();
    const std::string path = "/" + view->token() + "/screen.png";
    {
        // The path is right but no screen has been shown yet, which must give 404 rather than an
        // empty picture.
        Client before(view->port());
        before.send(get(path));
        before.readUntilClosed(3000ms);
        QCOMPARE(before.status(), 404);
    }
    const auto now = std::chrono::system_clock::now();
    view->showScreen(testScreen(1), now);
    view->showScreen(testScreen(2), now + 1s);
    Client after(view->port());
    after.send(get(path));
    after.readUntilClosed(3000ms);
    QCOMPARE(after.status(), 200);
    // The same encoder run on the second screen gives the expected bytes, so the comparison is
    // exact and also shows that the first screen was replaced.
    const std::vector<std::uint8_t> png = EncodeScreen(testScreen(2), PictureFormat::Png, 1);
    QCOMPARE(after.body(), std::string(png.begin(), png.end()));
    const std::string headers = after.headers();
    QVERIFY(headers.find("Content-Type: image/png") != std::string::npos);
    // The path stays the same while the picture changes, so a stored copy would show an old
    // screen.
    QVERIFY(headers.find("Cache-Control: no-store") != std::string::npos);
    QVERIFY(headers.find("X-Content-Type-Options: nosniff") != std::string::npos);
}

// One file: its style and script carry the nonce its policy allows, and
// nothing comes from elsewhere.
void TestLiveView::page()
{
    const std::unique_ptr<LiveView> view = startView();
    Client client(view->port());
    client.send(get("/" + view->token() + "/"));
    client.readUntilClosed(3000ms);
    QCOMPARE(client.status(), 200);
    const std::string headers = client.headers();
    const std::size_t at = headers.find("script-src 'nonce-");
    QVERIFY(at != std::string::npos);
    // "script-src 'nonce-" is 18 characters long, and the nonce after it is taken as 32.
    const std::string nonce = headers.substr(at + 18, 32);
    const std::string body = client.body();
    QVERIFY(body.find("<script nonce=\"" + nonce + "\">") != std::string::npos);
    QVERIFY(body.find("<style nonce=\"" + nonce + "\">") != std::string::npos);
    // A mark left in the page would mean that the nonce was not filled in, and the browser would
    // then refuse that style or script.
    QVERIFY(body.find("{{nonce}}") == std::string::npos);
    QVERIFY(body.find("http:") == std::string::npos);
    QVERIFY(body.find("https:") == std::string::npos);
    QVERIFY(body.find("name=\"viewport\"") != std::string::npos);
    QVERIFY(headers.find("frame-ancestors 'none'") != std::string::npos);
}

// Each screen as an event, to every viewer; a viewer that comes back with
// the number of the last it had gets only those after it.
void TestLiveView::pushChannel()
{
    // The client calls block this thread while the server answers, so the server works on another
    // one and the count is atomic. It is declared before the view and so outlives it, because
    // stopping the view can still call back. The start value -1 is no real count, so a callback
    // that never came shows.
    std::atomic<int> lastCount{-1};
    const std::unique_ptr<LiveView> view = startView(quickLimits(), [&](int viewers) { lastCount = viewers; });
    const std::string path = "/" + view->token() + "/events";
    const auto now = std::chrono::system_clock::now();
    // Shown before anyone is connected: the first viewer must still get it on joining.
    view->showScreen(testScreen(1), now);

    Client first(view->port());
    first.send(get(path));
    // The comma after the number matters: without it a search for 1 would also match 10.
    QVERIFY(first.readUntil(3000ms, "\"n\":1,"));
    QCOMPARE(first.status(), 200);
    QVERIFY(first.headers().find("Content-Type: text/event-stream") != std::string::npos);
    QTRY_COMPARE(view->viewers(), 1);
    QCOMPARE(lastCount.load(), 1);

    view->showScreen(testScreen(2), now + 1s);
    // Waits for the picture together with the blank line that ends an event, so the whole event
    // has come before its first lines are checked below.
    QVERIFY(first.readUntil(3000ms,
                            "\"png\":\"" + base64Of(EncodeScreen(testScreen(2), PictureFormat::Png, 1)) + "\"}\n\n"));
    QVERIFY(first.received().find("id: 2\nevent: screen\ndata: {\"n\":2,\"t\":\"") != std::string::npos);

    // Last-Event-ID is what a browser's EventSource sends when it reconnects, taken from the "id:"
    // line of the last event it got. With 1 it must get screen 2 but not screen 1.
    Client back(view->port(), "127.0.0.2");
    back.send("GET " + path + " HTTP/1.1\r\nHost: x\r\nLast-Event-ID: 1\r\n\r\n");
    QVERIFY(back.readUntil(3000ms, "\"n\":2,"));
    QVERIFY(back.received().find("\"n\":1,") == std::string::npos);
    // The same request made through the query. Screen 2 is the newest, so nothing is due yet, and
    // the "retry" line is what shows that the stream is open before screen 3 is shown.
    Client after(view->port(), "127.0.0.3");
    after.send(get(path + "?after=2"));
    QVERIFY(after.readUntil(3000ms, "retry: 2000\n\n"));
    view->showScreen(testScreen(3), now + 2s);
    QVERIFY(after.readUntil(3000ms, "\"n\":3,"));
    QVERIFY(after.received().find("\"n\":2,") == std::string::npos);
    QTRY_COMPARE(view->viewers(), 3);
}

// The session as one animation: each screen's picture, shown until the next came.
void TestLiveView::sessionGif()
{
    const std::unique_ptr<LiveView> view = startView();
    const auto start = std::chrono::system_clock::now();
    const std::vector<std::chrono::milliseconds> at{0ms, 500ms, 1250ms};
    for (std::size_t i = 0; i < at.size(); ++i)
        view->showScreen(testScreen(static_cast<unsigned>(10 + i)), start + at[i]);
    Client client(view->port());
    client.send(get("/" + view->token() + "/screen.gif"));
    client.readUntilClosed(3000ms);
    QCOMPARE(client.status(), 200);
    QByteArray bytes = QByteArray::fromStdString(client.body());
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "gif");
    // Each delay is the gap to the next screen: 500 - 0 = 500 and 1250 - 500 = 750. The last
    // screen has no next one and gets 1000. GIF counts in hundredths of a second, so these values
    // survive exactly.
    const std::vector<int> delays{500, 750, 1000};
    for (std::size_t i = 0; i < at.size(); ++i) {
        const QImage frame = reader.read().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(frame, screenImage(testScreen(static_cast<unsigned>(10 + i))));
        // Asked after the read, so it is the time for which the frame just read stays on show.
        QCOMPARE(reader.nextImageDelay(), delays[i]);
    }
    // Nothing may follow the third frame.
    QVERIFY(!reader.canRead());
}

void TestLiveView::tokens()
{
    const std::unique_ptr<LiveView> first = startView();
    const std::unique_ptr<LiveView> second = startView();
    // 32 hexadecimal digits are 128 bits. Two servers that run side by side must not share a
    // token.
    QCOMPARE(first->token().size(), std::size_t{32});
    QVERIFY(first->token().find_first_not_of("0123456789abcdef") == std::string::npos);
    QVERIFY(first->token() != second->token());
    QCOMPARE(first->urls(), std::vector<std::string>{"http://127.0.0.1:" + std::to_string(first->port()) + "/"
                                                     + first->token() + "/"});
}

// Past a limit a new connection is closed at once, long before any time-out;
// another address, or a connection once the others went, is served.
void TestLiveView::connectionLimits_data()
{
    QTest::addColumn<unsigned>("inAll");
    QTest::addColumn<unsigned>("perAddress");
    QTest::addColumn<QString>("lastFrom");
    QTest::addColumn<bool>("lastServed");

    QTest::newRow("per address, the same address") << 50U << 4U << "127.0.0.1" << false;
    QTest::newRow("per address, another address") << 50U << 4U << "127.0.0.2" << true;
    QTest::newRow("in all, another address") << 4U << 50U << "127.0.0.2" << false;
}

void TestLiveView::connectionLimits()
{
    QFETCH(unsigned, inAll);
    QFETCH(unsigned, perAddress);
    QFETCH(QString, lastFrom);
    QFETCH(bool, lastServed);
    LiveViewLimits limits = quickLimits();
    // Long time-outs keep the four idle connections open, and make sure that a close within 2 s
    // can only come from a limit.
    limits.idle = 30s;
    limits.request = 30s;
    limits.connections = inAll;
    limits.perAddress = perAddress;
    const std::unique_ptr<LiveView> view = startView(limits);
    std::vector<std::unique_ptr<Client>> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(std::make_unique<Client>(view->port()));
        QVERIFY(held.back()->connected());
    }
    // The system completes a connect before the server accepts it, so connected() does not yet
    // mean that the server has counted it.
    QTest::qWait(200); // the server accepts them in its own time

    const QByteArray from = lastFrom.toLatin1();
    Client last(view->port(), from.constData());
    last.send(get("/" + view->token() + "/"));
    QElapsedTimer timer;
    timer.start();
    QVERIFY(last.readUntilClosed(5000ms));
    QCOMPARE(last.status(), lastServed ? 200 : 0);
    QVERIFY(timer.elapsed() < 2000);

    // Closes the four connections. The server needs a moment to notice, after which their places
    // must be free again, even for the address that had used them up.
    held.clear();
    QTest::qWait(200);
    Client later(view->port());
    later.send(get("/" + view->token() + "/"));
    QVERIFY(later.readUntilClosed(5000ms));
    QCOMPARE(later.status(), 200);
}

// A viewer that never reads fills its socket, then its queue: it is dropped,
// its queue freed, while a viewer beside it gets every screen.
void TestLiveView::viewerThatNeverReads()
{
    LiveViewLimits limits = quickLimits();
    // The small queue makes the drop come soon, and the long idle limit ensures that it is the
    // queue, not a time-out, that ends the stuck viewer.
    limits.queuedScreens = 8;
    limits.idle = 30s;
    const std::unique_ptr<LiveView> view = startView(limits);
    const std::string path = "/" + view->token() + "/events";
    Client stuck(view->port(), "127.0.0.1", "127.0.0.1", 4096);
    stuck.send(get(path));
    Client reader(view->port(), "127.0.0.2");
    reader.send(get(path));
    // Both must be counted before the first screen, since the reader is later checked for every
    // number from 1.
    QTRY_COMPARE(view->viewers(), 2);

    // More than the server's socket buffer holds (4 MB at most on Linux). The
    // reader takes each four screens before the next four are shown, so that
    // it stays within its queue however busy the machine is.
    constexpr int Screens = 2500;
    const auto now = std::chrono::system_clock::now();
    for (int i = 1; i <= Screens; ++i) {
        // Random screens hardly compress, so each event stays large enough to help fill the stuck
        // viewer's buffers.
        view->showScreen(testScreen(static_cast<unsigned>(i)), now + std::chrono::milliseconds(i));
        if (i % 4 == 0 || i == Screens)
            QVERIFY2(reader.readUntil(5000ms, "\"n\":" + std::to_string(i) + ","), std::to_string(i).c_str());
    }
    // Looks for each number, because the waits above only prove that every fourth screen came.
    for (int i = 1; i <= Screens; ++i)
        QVERIFY(reader.received().find("\"n\":" + std::to_string(i) + ",") != std::string::npos);
    QTRY_COMPARE(view->viewers(), 1);
    // The stuck client first has to read what its socket still held before it sees the close,
    // hence the long limit.
    QVERIFY(stuck.readUntilClosed(30000ms));
}

// Stopping closes every connection at once, viewers and requests half sent
// alike, and nothing listens after.
void TestLiveView::stopClosesEverything()
{
    std::atomic<int> lastCount{-1};
    std::unique_ptr<LiveView> view = startView(quickLimits(), [&](int viewers) { lastCount = viewers; });
    // Copied now, because the view is gone by the time the port is tried again.
    const std::uint16_t port = view->port();
    Client viewer(port);
    viewer.send(get("/" + view->token() + "/events"));
    QVERIFY(viewer.readUntil(3000ms, "retry:"));
    Client halfway(port, "127.0.0.2");
    halfway.send("GET /");
    QTRY_COMPARE(view->viewers(), 1);
    // Gives the server time to accept the second connection and read its unfinished request, so
    // that the stop meets it half sent.
    QTest::qWait(100);

    QElapsedTimer timer;
    timer.start();
    view.reset();
    // Half a second is less than the 1 s time-outs, so they cannot be what closed the connections.
    QVERIFY(timer.elapsed() < 500);
    QVERIFY(viewer.readUntilClosed(500ms));
    QVERIFY(halfway.readUntilClosed(500ms));
    // Destroying the view must report the viewer's leaving before it returns, for the count is
    // read without a wait.
    QCOMPARE(lastCount.load(), 0);
    Client after(port);
    QVERIFY(!after.connected());
    QCOMPARE(after.error(), ECONNREFUSED);
}

// 127.0.0.2 is this computer too, but another address: a server on 127.0.0.1
// alone does not answer there, one on every interface does.
void TestLiveView::listensWhereAsked()
{
    const std::unique_ptr<LiveView> local = startView();
    Client elsewhere(local->port(), "127.0.0.1", "127.0.0.2");
    QVERIFY(!elsewhere.connected());
    QCOMPARE(elsewhere.error(), ECONNREFUSED);

    const std::unique_ptr<LiveView> everywhere = startView(quickLimits(), {}, "0.0.0.0");
    Client there(everywhere->port(), "127.0.0.1", "127.0.0.2");
    QVERIFY(there.connected());
    there.send(get("/" + everywhere->token() + "/"));
    there.readUntilClosed(3000ms);
    QCOMPARE(there.status(), 200);
}

void TestLiveView::startFailures()
{
    const std::unique_ptr<LiveView> first = startView();
    const LiveViewStart taken = LiveView::Start(LiveViewAddress{"127.0.0.1", first->port()});
    QVERIFY(!taken.view);
    QCOMPARE(taken.error, EADDRINUSE);
    // A host name is refused with EINVAL rather than looked up; the host must be a numeric
    // address.
    const LiveViewStart noHost = LiveView::Start(LiveViewAddress{"example.org", 0});
    QVERIFY(!noHost.view);
    QCOMPARE(noHost.error, EINVAL);
}

void TestLiveView::addresses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");

    // A number alone means this computer only; listening wider has to be asked for by address.
    QTest::newRow("a port") << "8080" << true << "127.0.0.1" << 8080;
    QTest::newRow("any free port") << "0" << true << "127.0.0.1" << 0;
    QTest::newRow("the highest port") << "65535" << true << "127.0.0.1" << 65535;
    QTest::newRow("every interface") << "0.0.0.0:80" << true << "0.0.0.0" << 80;
    QTest::newRow("one address") << "192.168.1.20:8000" << true << "192.168.1.20" << 8000;
    QTest::newRow("a port too high") << "65536" << false << "" << 0;
    QTest::newRow("empty") << "" << false << "" << 0;
    QTest::newRow("no port") << "127.0.0.1:" << false << "" << 0;
    QTest::newRow("no host before the colon") << ":80" << false << "" << 0;
    QTest::newRow("a name") << "localhost:80" << false << "" << 0;
    QTest::newRow("IPv6") << "[::1]:80" << false << "" << 0;
    QTest::newRow("a negative port") << "-1" << false << "" << 0;
    QTest::newRow("letters after the port") << "80x" << false << "" << 0;
    // Common number parsers accept a leading plus sign, so this row shows that only digits count.
    QTest::newRow("a sign") << "+80" << false << "" << 0;
    QTest::newRow("a short address") << "1.2.3:80" << false << "" << 0;
}

void TestLiveView::addresses()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, host);
    QFETCH(int, port);
    const std::optional<LiveViewAddress> address = ParseLiveViewAddress(text.toStdString());
    QCOMPARE(address.has_value(), valid);
    // For invalid rows the optional is empty and must not be read; their host and port columns are
    // only fillers.
    if (!valid)
        return;
    QCOMPARE(QString::fromStdString(address->host), host);
    QCOMPARE(int{address->port}, port);
}

// Runs without a graphical application, so no display is needed; QImage works without one.
QTEST_GUILESS_MAIN(TestLiveView)
#include "tst_live_view.moc"
