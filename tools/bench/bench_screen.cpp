// SPDX-License-Identifier: MIT
// What drawing, encoding, converting and assembling one screen cost, each
// beside a floor measured in the same run: copying the picture's bytes, and
// writing the BMP file's bytes to a new file with one write. Run by hand (see
// docs/benchmarks.md), not by ctest.
#include "capture_captions.h"
#include "fake_capture_window.h"
#include "fake_clock.h"
#include "fake_event_loop.h"
#include "fake_open_dialog.h"
#include "fake_serial_line.h"
#include "image_bitmap.h"
#include "picture_file.h"
#include "posix_files.h"
#include "screen_capture.h"
#include "screen_file.h"
#include "screen_file_conversion.h"
#include "screen_planes.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::size_t BmpPixelBytes = ImageBmpRowBytes * ScreenHeight; // 25344

ScreenPlanes SamplePlanes()
{
    ScreenPlanes planes{};
    for (std::size_t i = 0; i < planes.size(); ++i)
        planes[i] = static_cast<std::uint8_t>(i * 37 + i / 17);
    return planes;
}

// A scratch folder of its own, removed at the end.
class ScratchFolder
{
public:
    ScratchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvane-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        m_path = pattern;
    }
    ~ScratchFolder() { std::filesystem::remove_all(m_path); }
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    std::string file(const std::string &name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

void BM_CopyBmpPixelBytes(benchmark::State &state)
{
    const std::vector<std::uint8_t> source(BmpPixelBytes, 0x5A);
    std::vector<std::uint8_t> target(BmpPixelBytes);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), BmpPixelBytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyBmpPixelBytes);

void BM_RenderPlanes(benchmark::State &state)
{
    const ScreenPlanes planes = SamplePlanes();
    ImageBitmap picture;
    for (auto _ : state) {
        RenderPlanes(planes, picture);
        benchmark::DoNotOptimize(picture.rgbData());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RenderPlanes);

void BM_EncodeBmp(benchmark::State &state)
{
    ImageBitmap picture;
    RenderPlanes(SamplePlanes(), picture);
    for (auto _ : state) {
        std::vector<std::uint8_t> file = EncodeBmp(picture);
        benchmark::DoNotOptimize(file.data());
    }
}
BENCHMARK(BM_EncodeBmp);

void BM_RenderAndEncode(benchmark::State &state)
{
    const ScreenPlanes planes = SamplePlanes();
    ImageBitmap picture;
    for (auto _ : state) {
        RenderPlanes(planes, picture);
        std::vector<std::uint8_t> file = EncodeBmp(picture);
        benchmark::DoNotOptimize(file.data());
    }
}
BENCHMARK(BM_RenderAndEncode);

// The floor of a conversion: the file's bytes into a new file with one write.
// With fsync (state.range(0) == 1) it is also the floor of a write that must
// survive a crash, as the conversion's does.
void BM_WriteNewFile(benchmark::State &state)
{
    const bool sync = state.range(0) != 0;
    ScratchFolder folder;
    const std::string name = folder.file("OUT.BMP");
    const std::vector<std::uint8_t> bytes(ImageBmpBytes, 0x5A);
    for (auto _ : state) {
        state.PauseTiming();
        ::unlink(name.c_str());
        state.ResumeTiming();
        const int descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0 || ::write(descriptor, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            std::abort();
        if (sync && ::fsync(descriptor) != 0)
            std::abort();
        ::close(descriptor);
    }
}
BENCHMARK(BM_WriteNewFile)->Arg(0)->Arg(1)->UseRealTime();

// The whole "IO&Gray file" command after the dialog: read the screen file,
// draw it, write the BMP file beside it through the real files.
void BM_ConvertScreenFile(benchmark::State &state)
{
    ScratchFolder folder;
    const std::string source = folder.file("SCREEN.GRB");
    {
        const ScreenPlanes planes = SamplePlanes();
        std::ofstream out(source, std::ios::binary);
        const std::vector<char> header(ScreenFileHeaderBytes, 0);
        out.write(header.data(), static_cast<std::streamsize>(header.size()));
        out.write(reinterpret_cast<const char *>(planes.data()), static_cast<std::streamsize>(planes.size()));
    }
    PosixFiles files;
    ImageBitmap picture;
    for (auto _ : state) {
        FakeOpenDialog dialog;
        dialog.answer(source);
        ConvertScreenFile(ScreenKind::FourLevel, dialog, files, DrawInto(picture));
    }
}
BENCHMARK(BM_ConvertScreenFile)->UseRealTime();

// The 16 band records of a four-level screen taken from a line that holds them
// all, each record's rows set into the planes, the caption counting the rows.
void BM_AssembleBandRecords(benchmark::State &state)
{
    constexpr int Records = 16;
    std::vector<std::uint8_t> stream(BandRecordBytes * Records);
    for (std::size_t i = 0; i < stream.size(); ++i)
        stream[i] = static_cast<std::uint8_t>(i * 29 + 7);
    FakeEventLoop events;
    FakeClock clock;
    FakeCaptureWindow window;
    CaptionProgress progress(window);
    for (auto _ : state) {
        state.PauseTiming();
        auto device = std::make_shared<FakeDevice>();
        device->open = true;
        device->deliver(stream);
        FakeSerialLine line(device);
        state.ResumeTiming();
        ScreenPlanes planes{};
        BandRecord record{};
        CaptureLine capture{line, events, clock, progress};
        for (int b = 0; b < Records; ++b) {
            if (ReadBandRecord(capture, record) != RecordWait::Received)
                std::abort();
            AddBandRows(record, b, planes, progress);
        }
        benchmark::DoNotOptimize(planes.data());
        window.captions.clear();
    }
}
BENCHMARK(BM_AssembleBandRecords);

} // namespace

BENCHMARK_MAIN();
