// SPDX-License-Identifier: MIT
// 10,000 screen files converted as corvane-convert converts them (flushed once
// per batch), beside writing the very same bytes through the one-file safe
// replacement (a new file beside, every byte counted, flushed file by file,
// renamed), and as plain writes. Run by hand (see docs/benchmarks.md), not by
// ctest; tools/bench_convert/bench_batch measures the batch against its floor.
// With BENCH_SCREENS=FOLDER, each folder in it holding screen files of one
// kind (tools/bench_convert/screen_kinds.py KIND FOLDER/KIND 60), also one
// picture of each kind encoded in memory as PNG beside the BMP of the same
// screen drawn, at 1x and 4x.
#include "batch_conversion.h"
#include "image_bitmap.h"
#include "picture_file.h"
#include "png_file.h"
#include "posix_files.h"
#include "screen_file.h"
#include "screen_file_conversion.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

constexpr int FileCount = 10000;

// A scratch folder of 10,000 gray screen files, made once; BENCH_DIR chooses
// the file system (the default is the system's temporary folder).
class Fixture
{
public:
    static Fixture &instance()
    {
        static Fixture fixture;
        return fixture;
    }
    ~Fixture() { std::filesystem::remove_all(m_root); }

    const std::vector<std::string> &sources() const { return m_sources; }
    std::string outputs() const { return (m_root / "out").string(); }
    std::vector<std::string> outputNames() const
    {
        std::vector<std::string> names;
        names.reserve(FileCount);
        for (int i = 0; i < FileCount; ++i)
            names.push_back(outputs() + "/s" + std::to_string(i) + ".BMP");
        return names;
    }

private:
    Fixture()
    {
        const char *base = std::getenv("BENCH_DIR");
        std::string pattern = (base != nullptr ? std::filesystem::path(base) : std::filesystem::temp_directory_path())
                                  .append("corvane-bench.XXXXXX")
                                  .string();
        m_root = ::mkdtemp(pattern.data());
        std::filesystem::create_directories(m_root / "in");
        std::filesystem::create_directories(m_root / "out");
        for (int i = 0; i < FileCount; ++i) {
            const std::string name = (m_root / "in" / ("s" + std::to_string(i) + ".grb")).string();
            std::ofstream file(name, std::ios::binary);
            for (std::size_t k = 0; k < GrayRecordBytes; ++k)
                file.put(static_cast<char>((k * 31 + static_cast<std::size_t>(i)) & 0xFF));
            m_sources.push_back(name);
        }
    }

    std::filesystem::path m_root;
    std::vector<std::string> m_sources;
};

unsigned jobsOf(const benchmark::State &state)
{
    return state.range(0) == 0 ? std::max(1U, std::thread::hardware_concurrency())
                               : static_cast<unsigned>(state.range(0));
}

// Runs body(i) for i in 0..FileCount-1 on `jobs` threads.
template <typename Body>
void inParallel(unsigned jobs, Body body)
{
    std::atomic<int> next{0};
    std::vector<std::jthread> threads;
    for (unsigned t = 0; t < jobs; ++t)
        threads.emplace_back([&] {
            for (int i = next++; i < FileCount; i = next++)
                body(i);
        });
}

void finish(benchmark::State &state)
{
    state.SetItemsProcessed(state.iterations() * FileCount);
    state.counters["jobs"] = static_cast<double>(jobsOf(state));
}

void Convert(benchmark::State &state, PictureFormat format, int scale)
{
    Fixture &fixture = Fixture::instance();
    PosixFiles files;
    BatchSettings settings;
    settings.format = format;
    settings.scale = scale;
    settings.outputDir = fixture.outputs();
    for (auto _ : state) {
        const BatchResult result = ConvertBatch(fixture.sources(), settings, jobsOf(state), files, {});
        if (result.failed != 0)
            state.SkipWithError("conversions failed");
    }
    finish(state);
}

void BM_ConvertBmp(benchmark::State &state)
{
    Convert(state, PictureFormat::Bmp, 1);
}
void BM_ConvertPng(benchmark::State &state)
{
    Convert(state, PictureFormat::Png, 1);
}
void BM_ConvertPngScale4(benchmark::State &state)
{
    Convert(state, PictureFormat::Png, 4);
}

// The same 25398 bytes per file through the window's safe replacement, each
// file flushed on its own.
void BM_FloorSafeWrite(benchmark::State &state)
{
    const std::vector<std::string> names = Fixture::instance().outputNames();
    PosixFiles files;
    const std::vector<std::uint8_t> bytes = EncodeBmp(ImageBitmap());
    for (auto _ : state)
        inParallel(jobsOf(state), [&](int i) { files.writeWhole(names[static_cast<std::size_t>(i)], bytes); });
    finish(state);
}

// The same bytes as plain open, write, close: what a tool that risked a
// half-written picture would cost.
void BM_FloorPlainWrite(benchmark::State &state)
{
    const std::vector<std::string> names = Fixture::instance().outputNames();
    const std::vector<std::uint8_t> bytes = EncodeBmp(ImageBitmap());
    for (auto _ : state)
        inParallel(jobsOf(state), [&](int i) {
            const int fd =
                ::open(names[static_cast<std::size_t>(i)].c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0)
                return;
            [[maybe_unused]] const ssize_t written = ::write(fd, bytes.data(), bytes.size());
            ::close(fd);
        });
    finish(state);
}

// Jobs: 1, and 0 for one per core.
#define CORVANE_JOBS ->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2)
BENCHMARK(BM_ConvertBmp) CORVANE_JOBS;
BENCHMARK(BM_FloorSafeWrite) CORVANE_JOBS;
BENCHMARK(BM_FloorPlainWrite) CORVANE_JOBS;
BENCHMARK(BM_ConvertPng) CORVANE_JOBS;
BENCHMARK(BM_ConvertPngScale4) CORVANE_JOBS->Iterations(1);

// The screens of one kind, encoded one after the other.
void EncodeKind(benchmark::State &state, const std::vector<ScreenPlanes> &screens, PictureFormat format, int scale)
{
    std::size_t bytes = 0;
    for (auto _ : state)
        for (const ScreenPlanes &screen : screens)
            bytes += EncodeScreen(screen, format, scale).size();
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(screens.size()));
    state.counters["bytes"] =
        static_cast<double>(bytes) / (static_cast<double>(state.iterations()) * static_cast<double>(screens.size()));
}

void RegisterKinds()
{
    const char *folder = std::getenv("BENCH_SCREENS");
    if (folder == nullptr)
        return;
    PosixFiles files;
    std::vector<std::filesystem::path> kinds;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        if (entry.is_directory())
            kinds.push_back(entry.path());
    std::sort(kinds.begin(), kinds.end());
    for (const std::filesystem::path &kind : kinds) {
        std::vector<std::filesystem::path> names;
        for (const auto &entry : std::filesystem::directory_iterator(kind))
            names.push_back(entry.path());
        std::sort(names.begin(), names.end());
        std::vector<ScreenPlanes> screens;
        screens.reserve(names.size());
        for (const std::filesystem::path &name : names)
            screens.push_back(ReadScreenFile(ScreenKind::FourLevel, files, name.string(), OpenAccess::ReadOnly));
        for (const int scale : {1, 4})
            for (const PictureFormat format : {PictureFormat::Png, PictureFormat::Bmp})
                benchmark::RegisterBenchmark(("BM_Encode/" + kind.filename().string() + "/" + PictureSuffix(format)
                                              + "/" + std::to_string(scale) + "x")
                                                 .c_str(),
                                             EncodeKind, screens, format, scale)
                    ->Unit(benchmark::kMicrosecond);
    }
}

} // namespace

int main(int argc, char **argv)
{
    RegisterKinds();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
