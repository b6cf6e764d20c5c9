// SPDX-License-Identifier: MIT
#include "batch_conversion.h"

#include "files.h"
#include "image_bitmap.h"
#include "in_out_error.h"
#include "ordered_runner.h"
#include "picture_file.h"
#include "screen_file.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

std::vector<std::uint8_t> ScreenFilePicture(const std::string &source, const BatchSettings &settings, Files &files)
{
    return EncodeScreen(ReadScreenFile(settings.kind, files, source, OpenAccess::ReadOnly), settings.format,
                        settings.scale);
}

std::size_t ConversionBytes(const BatchSettings &settings)
{
    // The screen, its picture and the rest of one conversion are small beside this.
    constexpr std::size_t Rest = std::size_t{64} << 10;
    const int width = ImageBitmap::Width * settings.scale;
    const int height = ImageBitmap::Height * settings.scale;
    const std::size_t rgb = std::size_t{3} * static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // A PNG of these pictures is never larger than the BMP.
    return rgb + BmpFileBytes(width, height) + Rest;
}

unsigned BatchJobs(unsigned asked, unsigned processors, const BatchSettings &settings, const BatchRoom &room)
{
    processors = std::max(1U, processors);
    const unsigned usual = settings.scale == 1 ? LightBatchJobs : processors;
    const unsigned wanted = std::min(asked != 0 ? asked : usual, processors);
    const std::size_t conversion = ConversionBytes(settings);
    std::size_t fitting = BatchMemoryBytes / conversion;
    // The first job runs on the calling thread's stack and heap; each other
    // one adds a thread of its own.
    if (room.addressBytes < conversion)
        fitting = 1;
    else
        fitting = std::min(fitting, 1 + (room.addressBytes - conversion) / (conversion + ThreadAddressBytes));
    fitting = std::min(fitting, room.descriptors / DescriptorsPerJob);
    return static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(wanted, fitting)));
}

namespace {

enum class Outcome { Converted, Refused, Failed, WriteFailed, Skipped };

// Nothing here is made on a worker when a file fails (the failure may be a lack
// of memory): the error is kept as thrown, or as the write's result, and its
// message made on the calling thread.
struct FileResult
{
    Outcome outcome = Outcome::Converted;
    std::exception_ptr error; // Failed
    WriteResult write;        // WriteFailed
};

// One run of ConvertBatch: the plan, then each file converted on its own, the
// pictures that wait committed together, and each file reported in order.
class BatchConversion
{
public:
    BatchConversion(const std::vector<std::string> &sources, const BatchSettings &settings, Files &files,
                    const BatchReport &report, const std::atomic<bool> *stop)
        : m_sources(sources)
        , m_settings(settings)
        , m_files(files)
        , m_report(report)
        , m_failed(report)
        , m_stop(stop)
        // A single file keeps the window's way: flushed on its own before it takes its name.
        , m_writes(sources.size() > 1 ? files.newWriteBatch() : std::make_unique<ImmediateWriteBatch>(files))
        , m_run(sources.size(), [this](std::size_t i) { settle(i); })
    {
    }

    BatchResult run(unsigned jobs)
    {
        m_plan = PlanBatch(m_sources, m_settings, m_files, jobs);
        BatchResult result;
        m_run.run(
            jobs, [&](std::size_t index, const FileResult &file) { report(index, file, result); },
            [&](std::size_t handedOn) {
                // Files skipped after a stop are not done.
                if (m_report.progress)
                    m_report.progress(handedOn - result.skipped, m_sources.size());
            });
        return result;
    }

private:
    // Nothing when the picture is written and waits for the commit.
    std::optional<FileResult> convertOne(std::size_t i)
    {
        if (m_stop != nullptr && *m_stop)
            return FileResult{Outcome::Skipped, nullptr, {}};
        if (m_plan.refusals[i])
            return FileResult{Outcome::Refused, nullptr, {}};
        // Too many open files may be cured by committing the waiting ones,
        // which closes the batch's own descriptors: then the file is tried again.
        for (int attempt = 0;; ++attempt) {
            try {
                const WriteResult written =
                    m_writes->stage(i, m_plan.outputs[i], ScreenFilePicture(m_sources[i], m_settings, m_files));
                if (written.written())
                    return std::nullopt;
                return FileResult{Outcome::WriteFailed, nullptr, written};
            } catch (const EInOutError &error) {
                if (attempt > 0 || error.code() != EInOutError::TooManyOpenFiles)
                    return FileResult{Outcome::Failed, std::current_exception(), {}};
            } catch (...) {
                return FileResult{Outcome::Failed, std::current_exception(), {}};
            }
            commit();
        }
    }

    // The thread that fills the batch, or that settles the last file, commits it.
    void settle(std::size_t i)
    {
        std::optional<FileResult> result = convertOne(i);
        const bool waits = !result;
        if (result)
            m_run.finish(i, std::move(*result));
        const bool last = ++m_settled == m_sources.size();
        if (last || (waits && m_writes->full()))
            commit();
    }

    void commit()
    {
        const std::lock_guard lock(m_committing);
        for (const auto &[i, written] : m_writes->commit())
            m_run.finish(i, written.written() ? FileResult{} : FileResult{Outcome::WriteFailed, nullptr, written});
    }

    // On the calling thread, in the order of the files.
    void report(std::size_t index, const FileResult &file, BatchResult &result)
    {
        switch (file.outcome) {
        case Outcome::Converted:
            return;
        case Outcome::Skipped:
            ++result.skipped;
            return;
        case Outcome::Refused:
            ++result.failed;
            m_failed(index, *m_plan.refusals[index]);
            return;
        case Outcome::WriteFailed:
            ++result.failed;
            try {
                ThrowUnlessWritten(file.write, m_plan.outputs[index]);
            } catch (...) {
                m_failed(index, std::current_exception());
            }
            return;
        case Outcome::Failed:
            ++result.failed;
            m_failed(index, file.error);
            return;
        }
    }

    const std::vector<std::string> &m_sources;
    const BatchSettings &m_settings;
    Files &m_files;
    const BatchReport &m_report;
    const FailureReport m_failed;
    const std::atomic<bool> *m_stop = nullptr;
    const std::unique_ptr<WriteBatch> m_writes;
    BatchPlan m_plan;
    OrderedRun<FileResult> m_run;
    std::mutex m_committing;
    std::atomic<std::size_t> m_settled{0};
};

} // namespace

BatchResult ConvertBatch(const std::vector<std::string> &sources, const BatchSettings &settings, unsigned jobs,
                         Files &files, const BatchReport &report, const std::atomic<bool> *stop)
{
    if (jobs == 0)
        jobs = BatchJobs(0, std::thread::hardware_concurrency(), settings);
    return BatchConversion(sources, settings, files, report, stop).run(jobs);
}
