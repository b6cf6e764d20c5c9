// SPDX-License-Identifier: MIT
// The live view under a lecture hall's load, on the loopback only, each part
// bounded in connections and time. Run by hand (see docs/benchmarks.md):
//   bench_live fanout     500 viewers, a 50-screen session from the simulated
//                         device flat out over a pseudo-terminal: last byte to
//                         picture, picture to every viewer, screens lost
//   bench_live idle       500 viewers and nothing to send, 20 s: CPU and memory
//   bench_live slowloris  1000 connections sending a byte a second, one viewer
//                         beside them: when they are dropped, what it costs
//   bench_live serve      one screen served until standard input closes, its
//                         URL on standard output (for wrk, on a core of its own)
#include "capture_captions.h"
#include "device_line.h"
#include "fake_capture_window.h"
#include "image_bitmap.h"
#include "live_view.h"
#include "qt_event_loop.h"
#include "qt_serial_ports.h"
#include "screen.h"
#include "screen_capture.h"
#include "steady_clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int Viewers = 500;
constexpr int SessionScreens = 50;
constexpr int ViewersPerAddress = 25; // under the server's limit per address

double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double RssMegabytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmRSS:"))
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

void RaiseFileLimit()
{
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

// A connection from 127.0.0.(2 + n / ViewersPerAddress): the whole 127/8 is
// this computer, and each address has its own share of the server's limits.
int Connect(std::uint16_t port, int n)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl((127U << 24) | static_cast<unsigned>(2 + n / ViewersPerAddress));
    if (bind(fd, reinterpret_cast<const sockaddr *>(&local), sizeof local) != 0) {
        std::perror("bind");
        std::exit(1);
    }
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(port);
    remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<const sockaddr *>(&remote), sizeof remote) != 0) {
        std::perror("connect");
        std::exit(1);
    }
    return fd;
}

void SendAll(int fd, const std::string &bytes)
{
    if (send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size())) {
        std::perror("send");
        std::exit(1);
    }
}

double At(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1))];
}

// Viewers on the push channel, read on a thread of their own with epoll:
// the moment each one has each screen's event whole.
class ViewerCrowd
{
public:
    ViewerCrowd(const LiveView &view, int count)
    {
        m_epoll = epoll_create1(EPOLL_CLOEXEC);
        const std::string request =
            "GET /" + view.token() + "/events HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\n\r\n";
        for (int n = 0; n < count; ++n) {
            const int fd = Connect(view.port(), n);
            SendAll(fd, request);
            m_viewers.push_back(Viewer{fd, {}, {}});
            epoll_event event{};
            event.events = EPOLLIN;
            event.data.u32 = static_cast<std::uint32_t>(n);
            epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event);
        }
        m_reader = std::thread([this] { read(); });
    }
    ~ViewerCrowd()
    {
        m_stop = true;
        m_reader.join();
        for (const Viewer &viewer : m_viewers)
            close(viewer.fd);
        close(m_epoll);
    }
    ViewerCrowd(const ViewerCrowd &) = delete;
    ViewerCrowd &operator=(const ViewerCrowd &) = delete;

    // For each viewer, when it had screen n whole (by number).
    std::vector<std::map<int, Clock::time_point>> arrivals()
    {
        const std::lock_guard lock(m_mutex);
        std::vector<std::map<int, Clock::time_point>> all;
        for (const Viewer &viewer : m_viewers)
            all.push_back(viewer.arrived);
        return all;
    }
    std::size_t closedByServer() const { return m_closed; }

private:
    struct Viewer
    {
        int fd;
        std::string pending;
        std::map<int, Clock::time_point> arrived;
    };

    void read()
    {
        std::vector<epoll_event> events(256);
        std::vector<char> buffer(1 << 16);
        while (!m_stop) {
            const int ready = epoll_wait(m_epoll, events.data(), static_cast<int>(events.size()), 100);
            const auto now = Clock::now();
            for (int i = 0; i < ready; ++i) {
                Viewer &viewer = m_viewers[events[static_cast<std::size_t>(i)].data.u32];
                const ssize_t n = recv(viewer.fd, buffer.data(), buffer.size(), 0);
                if (n <= 0) {
                    epoll_ctl(m_epoll, EPOLL_CTL_DEL, viewer.fd, nullptr);
                    ++m_closed;
                    continue;
                }
                viewer.pending.append(buffer.data(), static_cast<std::size_t>(n));
                // Events end with a blank line; a screen's says "n":N.
                const std::lock_guard lock(m_mutex);
                for (std::size_t end; (end = viewer.pending.find("\n\n")) != std::string::npos;) {
                    const std::size_t at = viewer.pending.find("{\"n\":");
                    if (at != std::string::npos && at < end)
                        viewer.arrived.emplace(std::atoi(viewer.pending.c_str() + at + 5), now);
                    viewer.pending.erase(0, end + 2);
                }
            }
        }
    }

    int m_epoll = -1;
    std::vector<Viewer> m_viewers;
    std::thread m_reader;
    std::atomic<bool> m_stop{false};
    std::atomic<std::size_t> m_closed{0};
    std::mutex m_mutex;
};

LiveViewLimits BenchLimits()
{
    LiveViewLimits limits;
    limits.connections = 1000;
    limits.perAddress = 32;
    return limits;
}

std::unique_ptr<LiveView> StartView(const LiveViewLimits &limits)
{
    LiveViewStart started = LiveView::Start(LiveViewAddress{}, limits);
    if (!started.view) {
        std::fprintf(stderr, "bench_live: can't listen: %s\n", std::strerror(started.error));
        std::exit(1);
    }
    return std::move(started.view);
}

void WaitForViewers(const LiveView &view, int count)
{
    const auto deadline = Clock::now() + 20s;
    while (view.viewers() < count) {
        if (Clock::now() > deadline) {
            std::fprintf(stderr, "bench_live: only %d of %d viewers connected\n", view.viewers(), count);
            std::exit(1);
        }
        std::this_thread::sleep_for(10ms);
    }
}

// A private configuration folder whose com2 link leads to the device.
struct Com2Link
{
    explicit Com2Link(const std::string &device)
    {
        QDir(config.path()).mkpath(QStringLiteral("corvane/ports"));
        QFile::link(QString::fromStdString(device), config.path() + QStringLiteral("/corvane/ports/com2"));
    }
    QTemporaryDir config;
    std::string configHome = config.path().toStdString();
};

int Fanout()
{
    std::unique_ptr<LiveView> view = StartView(BenchLimits());
    ViewerCrowd crowd(*view, Viewers);
    WaitForViewers(*view, Viewers);

    std::unique_ptr<sim::DeviceLine> device = sim::DeviceLine::createPty();
    Com2Link link(device->path());
    QtEventLoop events;
    QtSerialPorts ports;
    FakeCaptureWindow window;
    CaptionProgress progress(window);
    const SteadyClock clock;
    ImageBitmap picture;
    std::vector<Clock::time_point> drawn;
    picture.setChangeListener([&] { drawn.push_back(Clock::now()); });
    const ShowScreen draw = DrawInto(picture);

    std::atomic<bool> stop{false};
    std::vector<Clock::time_point> lastBytes;
    std::thread sender([&] {
        if (!device->waitForOpen(stop))
            return;
        for (int i = 0; i < SessionScreens && !stop; ++i) {
            const std::vector<std::uint8_t> bytes = sim::BandRecords(sim::Pattern("random", static_cast<unsigned>(i)));
            if (device->send(bytes, {.bitsPerSecond = 0}, stop) != sim::DeviceLine::SendEnd::Sent)
                return;
            lastBytes.push_back(Clock::now());
        }
    });
    int screens = 0;
    const CaptureEnd end = CaptureScreen(ScreenKind::FourLevel, "com2",
                                         {ports, link.configHome, events, clock, progress,
                                          [&](const ScreenPlanes &planes) {
                                              draw(planes);
                                              view->showScreen(planes, std::chrono::system_clock::now());
                                          }},
                                         [&] { return ++screens < SessionScreens; });
    stop = true;
    sender.join();
    if (end != CaptureEnd::Drawn || drawn.size() != SessionScreens || lastBytes.size() != SessionScreens) {
        std::fprintf(stderr, "bench_live: the capture took %zu screens of %d\n", drawn.size(), SessionScreens);
        return 1;
    }
    std::vector<double> capture;
    capture.reserve(SessionScreens);
    for (int i = 0; i < SessionScreens; ++i)
        capture.push_back(std::chrono::duration<double, std::milli>(drawn[static_cast<std::size_t>(i)]
                                                                    - lastBytes[static_cast<std::size_t>(i)])
                              .count());

    // Every viewer's every screen, or the time-out.
    const auto deadline = Clock::now() + 10s;
    std::vector<std::map<int, Clock::time_point>> arrivals;
    std::size_t got = 0;
    do {
        std::this_thread::sleep_for(50ms);
        arrivals = crowd.arrivals();
        got = 0;
        for (const auto &viewer : arrivals)
            got += viewer.size();
    } while (got < std::size_t{Viewers} * SessionScreens && Clock::now() < deadline);
    std::vector<double> delivery;
    for (const auto &viewer : arrivals)
        for (const auto &[number, when] : viewer)
            if (number >= 1 && number <= SessionScreens)
                delivery.push_back(
                    std::chrono::duration<double, std::milli>(when - drawn[static_cast<std::size_t>(number - 1)])
                        .count());
    std::printf("fan-out: %d viewers, %d screens flat out over a pseudo-terminal\n", Viewers, SessionScreens);
    std::printf("  screens delivered: %zu of %d (%.1f %%); viewers dropped: %zu\n", got, Viewers * SessionScreens,
                100.0 * static_cast<double>(got) / (Viewers * SessionScreens), crowd.closedByServer());
    std::printf("  picture -> viewer: median %.2f ms, 99th percentile %.2f ms, worst %.2f ms\n", At(delivery, 0.5),
                At(delivery, 0.99), At(delivery, 1));
    std::printf("  last byte -> picture: median %.3f ms, worst %.3f ms; screens lost: %d\n", At(capture, 0.5),
                At(capture, 1), SessionScreens - static_cast<int>(drawn.size()));
    return 0;
}

int Idle()
{
    constexpr auto Seconds = 20s; // the keep-alive goes out once in it
    std::unique_ptr<LiveView> view = StartView(BenchLimits());
    view->showScreen(ScreenPlanes{}, std::chrono::system_clock::now());
    std::this_thread::sleep_for(500ms);
    const double rssBefore = RssMegabytes();
    double cpuNone = ProcessCpuSeconds();
    std::this_thread::sleep_for(Seconds);
    cpuNone = ProcessCpuSeconds() - cpuNone;

    ViewerCrowd crowd(*view, Viewers);
    WaitForViewers(*view, Viewers);
    std::this_thread::sleep_for(500ms);
    const double cpuBefore = ProcessCpuSeconds();
    const auto wallBefore = Clock::now();
    std::this_thread::sleep_for(Seconds);
    const double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    const double rssAfter = RssMegabytes();
    std::printf("idle: %d viewers connected, nothing sent, %.0f s\n", Viewers, wall);
    std::printf("  CPU: %.3f %% of one core (%.1f ms; %.1f ms in as long with no viewer)\n", 100.0 * cpu / wall,
                1000.0 * cpu, 1000.0 * cpuNone);
    std::printf("  resident memory: %.1f MB more than with no viewer (%.1f -> %.1f MB), the viewers' own "
                "buffers in this process included\n",
                rssAfter - rssBefore, rssBefore, rssAfter);
    return 0;
}

int Slowloris()
{
    constexpr int Slow = 1000;
    LiveViewLimits limits = BenchLimits();
    limits.connections = 1100; // the slow ones all get in: the time-out must end them
    std::unique_ptr<LiveView> view = StartView(limits);
    ViewerCrowd viewer(*view, 1);
    WaitForViewers(*view, 1);
    const double rssBefore = RssMegabytes();

    const std::string request = "GET /" + view->token() + "/ HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    std::vector<int> fds;
    fds.reserve(Slow);
    for (int n = 0; n < Slow; ++n)
        fds.push_back(Connect(view->port(), ViewersPerAddress + n));
    const auto start = Clock::now();
    std::vector<Clock::duration> closedAfter(Slow, Clock::duration::max());
    std::vector<Clock::time_point> pushed;
    int open = Slow;
    double peakRss = rssBefore;
    std::size_t sent = 0;
    while (open > 0 && Clock::now() - start < 30s) {
        for (int n = 0; n < Slow; ++n) {
            if (closedAfter[static_cast<std::size_t>(n)] != Clock::duration::max())
                continue;
            const char byte = request[sent % request.size()];
            if (send(fds[static_cast<std::size_t>(n)], &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT) != 1) {
                closedAfter[static_cast<std::size_t>(n)] = Clock::now() - start;
                --open;
                continue;
            }
            char answer[512];
            const ssize_t got = recv(fds[static_cast<std::size_t>(n)], answer, sizeof answer, MSG_DONTWAIT);
            if (got == 0 || (got < 0 && errno != EAGAIN)) {
                closedAfter[static_cast<std::size_t>(n)] = Clock::now() - start;
                --open;
            }
        }
        ++sent;
        // Meanwhile the capture goes on: a screen every tenth of a second.
        for (int i = 0; i < 10; ++i) {
            pushed.push_back(Clock::now());
            view->showScreen(ScreenPlanes{static_cast<std::uint8_t>(pushed.size())}, std::chrono::system_clock::now());
            std::this_thread::sleep_for(100ms);
        }
        peakRss = std::max(peakRss, RssMegabytes());
    }
    std::vector<double> closed;
    for (const Clock::duration after : closedAfter)
        if (after != Clock::duration::max())
            closed.push_back(std::chrono::duration<double>(after).count());
    std::vector<double> delivery;
    const std::map<int, Clock::time_point> arrived = viewer.arrivals().front();
    for (const auto &[number, when] : arrived)
        if (number >= 1 && static_cast<std::size_t>(number) <= pushed.size())
            delivery.push_back(
                std::chrono::duration<double, std::milli>(when - pushed[static_cast<std::size_t>(number - 1)]).count());
    std::printf("slowloris: %d connections sending a byte a second (request time-out %.0f s)\n", Slow,
                std::chrono::duration<double>(limits.request).count());
    std::printf("  dropped by the server: %zu of %d, after %.1f s (first) to %.1f s (last)\n", closed.size(), Slow,
                At(closed, 0), At(closed, 1));
    std::printf("  the viewer beside them: %zu of %zu screens, median %.2f ms, worst %.2f ms\n", delivery.size(),
                pushed.size(), At(delivery, 0.5), At(delivery, 1));
    std::printf("  resident memory: at most %.1f MB more, with the client side's sockets in this process\n",
                peakRss - rssBefore);
    for (const int fd : fds)
        close(fd);
    return closed.size() == Slow ? 0 : 1;
}

int Serve()
{
    std::unique_ptr<LiveView> view = StartView(BenchLimits());
    const std::vector<std::uint8_t> sample = sim::Pattern("sample").planes;
    ScreenPlanes planes{};
    std::copy_n(sample.begin(), planes.size(), planes.begin());
    view->showScreen(planes, std::chrono::system_clock::now());
    std::printf("%sscreen.png\n", view->urls().front().c_str());
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    RaiseFileLimit();
    const std::string part = argc > 1 ? argv[1] : "";
    if (part == "fanout")
        return Fanout();
    if (part == "idle")
        return Idle();
    if (part == "slowloris")
        return Slowloris();
    if (part == "serve")
        return Serve();
    std::fprintf(stderr, "usage: bench_live fanout|idle|slowloris|serve\n");
    return 2;
}
