// SPDX-License-Identifier: MIT
// What a capture costs while it waits for the device, and how soon the picture
// is drawn once the last byte is in: the wake-up on the byte, the last
// record's rows and the drawing. Run by hand (see docs/benchmarks.md), not by ctest.
#include "capture_captions.h"
#include "device_line.h"
#include "fake_capture_window.h"
#include "history_keeper.h"
#include "image_bitmap.h"
#include "posix_files.h"
#include "qt_event_loop.h"
#include "qt_serial_ports.h"
#include "screen.h"
#include "screen_capture.h"
#include "steady_clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A private configuration folder whose com2 link leads to the device.
class Com2Link
{
public:
    explicit Com2Link(const std::string &device)
    {
        QDir(m_config.path()).mkpath(QStringLiteral("corvane/ports"));
        QFile::link(QString::fromStdString(device), m_config.path() + QStringLiteral("/corvane/ports/com2"));
    }
    const std::string &configHome() const { return m_configHome; }

private:
    QTemporaryDir m_config;
    std::string m_configHome = m_config.path().toStdString();
};

// A capture that waits for a device that sends nothing, until Escape after
// the given seconds. Reports the share of one core the whole process used.
void BM_WaitingCapture(benchmark::State &state)
{
    const auto seconds = std::chrono::seconds(state.range(0));
    for (auto _ : state) {
        std::unique_ptr<sim::DeviceLine> device = sim::DeviceLine::createPty();
        Com2Link link(device->path());
        QtEventLoop events;
        QtSerialPorts ports;
        FakeCaptureWindow window;
        ImageBitmap picture;
        CaptionProgress progress(window);
        const SteadyClock clock;
        QTimer::singleShot(seconds, [&] { window.cancelRequested = true; });

        const double cpuBefore = ProcessCpuSeconds();
        const auto wallBefore = Clock::now();
        const CaptureEnd end = CaptureScreen(ScreenKind::FourLevel, "com2",
                                             {ports, link.configHome(), events, clock, progress, DrawInto(picture)});
        const double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
        const double cpu = ProcessCpuSeconds() - cpuBefore;
        if (end != CaptureEnd::Cancelled)
            state.SkipWithError("the capture did not wait");
        state.SetIterationTime(wall);
        state.counters["cpu_percent_of_one_core"] = 100.0 * cpu / wall;
        state.counters["cpu_ms"] = 1000.0 * cpu;
    }
}
BENCHMARK(BM_WaitingCapture)->Arg(10)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// A four-level screen sent by the simulated device, paced at the given bit
// rate (0: flat out). The time measured runs from the moment the device's
// last write returned to the moment the picture was drawn.
// With `history` (range 1), each screen is kept in a History on disk (in
// $TMPDIR) as the window keeps it, written before it is drawn.
void BM_LastByteToPicture(benchmark::State &state)
{
    const int bitsPerSecond = static_cast<int>(state.range(0));
    const bool history = state.range(1) != 0;
    QTemporaryDir data;
    PosixFiles files;
    std::unique_ptr<HistoryKeeper> keeper;
    if (history) {
        HistoryOpening opening = HistoryStore::Open(files, data.path().toStdString());
        if (!opening.store) {
            state.SkipWithError("the History's folder can't be used");
            return;
        }
        keeper = std::make_unique<HistoryKeeper>(std::move(opening.store), [](const HistoryTrouble &) {});
    }
    std::uint32_t place = 0;
    const std::vector<std::uint8_t> bytes = sim::BandRecords(sim::Pattern("random", 3));
    std::vector<double> latencies;
    for (auto _ : state) {
        std::unique_ptr<sim::DeviceLine> device = sim::DeviceLine::createPty();
        Com2Link link(device->path());
        QtEventLoop events;
        QtSerialPorts ports;
        FakeCaptureWindow window;
        CaptionProgress progress(window);
        const SteadyClock clock;
        ImageBitmap picture;
        Clock::time_point drawn;
        picture.setChangeListener([&] { drawn = Clock::now(); });

        std::atomic<bool> stop{false};
        std::atomic<Clock::rep> lastByte{0};
        std::thread sender([&] {
            if (!device->waitForOpen(stop))
                return;
            if (device->send(bytes, {.bitsPerSecond = bitsPerSecond}, stop) == sim::DeviceLine::SendEnd::Sent)
                lastByte = Clock::now().time_since_epoch().count();
        });
        const ShowScreen draw = DrawInto(picture);
        const auto show = [&](const ScreenPlanes &planes) {
            if (keeper)
                keeper->keep({planes, "Com2", std::chrono::system_clock::now(), {}, place++, 0});
            draw(planes);
        };
        const CaptureEnd end =
            CaptureScreen(ScreenKind::FourLevel, "com2", {ports, link.configHome(), events, clock, progress, show});
        stop = true;
        sender.join();
        if (end != CaptureEnd::Drawn || lastByte == 0) {
            state.SkipWithError("the capture did not complete");
            break;
        }
        const double latency =
            std::chrono::duration<double>(drawn - Clock::time_point(Clock::duration(lastByte.load()))).count();
        state.SetIterationTime(std::max(latency, 0.0));
        latencies.push_back(latency);
    }
    if (latencies.empty())
        return;
    std::sort(latencies.begin(), latencies.end());
    const auto at = [&](double share) {
        return 1000.0 * latencies[static_cast<std::size_t>(share * static_cast<double>(latencies.size() - 1))];
    };
    state.counters["median_ms"] = at(0.5);
    state.counters["p99_ms"] = at(0.99);
    state.counters["worst_ms"] = at(1.0);
}
BENCHMARK(BM_LastByteToPicture)->Args({9600, 0})->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LastByteToPicture)->Args({0, 0})->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LastByteToPicture)->Args({9600, 1})->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LastByteToPicture)->Args({0, 1})->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
