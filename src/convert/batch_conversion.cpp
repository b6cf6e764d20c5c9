// SPDX-License-Identifier: MIT
#include "batch_conversion.h"

#include "command_error.h"
#include "files.h"
#include "image_bitmap.h"
#include "in_out_error.h"
#include "picture_file.h"
#include "screen_file.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <tuple>

namespace {

// One spelling of a path for comparing names: no "." parts, no repeated or
// final slashes. ".." is kept, since it may lead through a link anywhere.
std::string normalised(const std::string &path)
{
    std::string result = path.starts_with('/') ? "/" : "";
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        if (!part.empty() && part != ".") {
            if (!result.empty() && !result.ends_with('/'))
                result += '/';
            result += part;
        }
        start = end + 1;
    }
    return result.empty() ? "." : result;
}

// What tells two pictures' names apart: the existing file a name leads to;
// else its folder's identity and its own name; else, in a folder that isn't
// there, its spelling.
enum class KeyKind { File, InFolder, Spelling };
using OutputKey = std::tuple<KeyKind, FileIdentity, std::string>;

// A link is keyed by where it leads, so that a link to nothing yet that
// another picture of the batch will make is a second name of that picture.
// `folders` keeps the identities of the folders looked up, by their spelling.
OutputKey outputKey(Files &files, const WriteTarget &output,
                    std::map<std::string, std::optional<FileIdentity>> &folders)
{
    if (output.file)
        return {KeyKind::File, *output.file, {}};
    const std::string folder = FolderOf(output.path);
    auto where = folders.find(folder);
    if (where == folders.end())
        where = folders.emplace(folder, files.identity(folder)).first;
    if (where->second)
        return {KeyKind::InFolder, *where->second, output.path.substr(output.path.rfind('/') + 1)};
    return {KeyKind::Spelling, {}, normalised(output.path)};
}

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

// The results of the files as they finish, on any thread, handed on to the
// calling thread in the order of the files.
class OrderedResults
{
public:
    explicit OrderedResults(std::size_t total)
        : m_results(total)
        , m_done(total, 0)
    {
    }

    void finish(std::size_t index, FileResult result)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_results[index] = std::move(result);
            m_done[index] = 1;
        }
        m_finished.notify_one();
    }

    bool nextDone()
    {
        const std::lock_guard lock(m_mutex);
        return m_done[m_taken] != 0;
    }

    // Waits until the next file in order is done, then takes it and every done
    // file after it.
    std::vector<std::pair<std::size_t, FileResult>> takeNext()
    {
        std::unique_lock lock(m_mutex);
        m_finished.wait(lock, [this] { return m_done[m_taken] != 0; });
        std::vector<std::pair<std::size_t, FileResult>> taken;
        for (; m_taken < m_done.size() && m_done[m_taken] != 0; ++m_taken)
            taken.emplace_back(m_taken, std::move(m_results[m_taken]));
        return taken;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_finished;
    std::vector<FileResult> m_results;
    std::vector<char> m_done; // not vector<bool>: threads set elements side by side
    std::size_t m_taken = 0;
};

// Up to `count` threads running `work`; fewer, down to none, when the system
// makes no more (a limit on processes or on address space).
std::vector<std::jthread> startThreads(std::size_t count, const std::function<void()> &work)
{
    std::vector<std::jthread> threads;
    threads.reserve(count);
    for (std::size_t t = 0; t < count; ++t) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error &) {
            break;
        }
    }
    return threads;
}

// Runs body(i) for every i below count, on up to `jobs` threads, the calling
// thread among them. The first exception stops the rest and is thrown on.
void forEachIndex(std::size_t count, unsigned jobs, const std::function<void(std::size_t)> &body)
{
    std::atomic<std::size_t> next{0};
    std::mutex failing;
    std::exception_ptr failure;
    const std::function<void()> work = [&] {
        try {
            for (std::size_t i = next++; i < count; i = next++)
                body(i);
        } catch (...) {
            next = count;
            const std::lock_guard lock(failing);
            if (!failure)
                failure = std::current_exception();
        }
    };
    {
        const std::vector<std::jthread> helpers = jobs > 1 && count > 1
                                                      ? startThreads(std::min<std::size_t>(jobs, count) - 1, work)
                                                      : std::vector<std::jthread>{};
        work();
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

std::string PictureFileName(const std::string &source, const BatchSettings &settings)
{
    std::string name = BitmapFileName(source);
    if (settings.format != PictureFormat::Bmp)
        name.replace(name.size() - 3, 3, PictureFormatName(settings.format));
    if (settings.outputDir.empty())
        return name;
    const std::size_t slash = name.rfind('/');
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    return settings.outputDir.ends_with('/') ? settings.outputDir + base : settings.outputDir + '/' + base;
}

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
    const bool light = settings.format == PictureFormat::Bmp && settings.scale == 1;
    const unsigned wanted = std::min(asked != 0 ? asked : light ? LightBatchJobs : processors, processors);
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

BatchPlan PlanBatch(const std::vector<std::string> &sources, const BatchSettings &settings, Files &files, unsigned jobs)
{
    const std::string format = PictureFormatName(settings.format);
    const std::size_t total = sources.size();
    BatchPlan plan;
    plan.outputs.resize(total);
    plan.refusals.resize(total);
    std::vector<std::optional<FileIdentity>> sourceFiles(total);
    std::vector<WriteTarget> targets(total);
    forEachIndex(total, jobs, [&](std::size_t i) {
        plan.outputs[i] = PictureFileName(sources[i], settings);
        sourceFiles[i] = files.identity(sources[i]);
        targets[i] = files.writeTarget(plan.outputs[i]);
    });

    for (std::size_t i = 0; i < total; ++i) {
        if (sources[i] == plan.outputs[i] || (sourceFiles[i] && sourceFiles[i] == targets[i].file))
            plan.refusals[i] = SourceAsOutputError(plan.outputs[i], format);
    }
    std::map<FileIdentity, std::size_t> read;
    for (std::size_t i = 0; i < total; ++i) {
        if (!plan.refusals[i] && sourceFiles[i])
            read.try_emplace(*sourceFiles[i], i);
    }
    std::map<std::string, std::optional<FileIdentity>> folders;
    std::map<OutputKey, std::size_t> claimed;
    for (std::size_t i = 0; i < total; ++i) {
        if (plan.refusals[i])
            continue;
        const auto source = targets[i].file ? read.find(*targets[i].file) : read.end();
        if (source != read.end()) {
            plan.refusals[i] = CommandError("Le fichier " + format + " %s remplacerait le fichier source %s",
                                            {plan.outputs[i], sources[source->second]});
            continue;
        }
        const auto [claimer, isNew] = claimed.try_emplace(outputKey(files, targets[i], folders), i);
        if (!isNew)
            plan.refusals[i] = CommandError("Le fichier " + format + " %s serait aussi écrit pour %s",
                                            {plan.outputs[i], sources[claimer->second]});
    }
    return plan;
}

namespace {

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
        , m_stop(stop)
        // A single file keeps the window's way: flushed on its own before it takes its name.
        , m_writes(sources.size() > 1 ? files.newWriteBatch() : std::make_unique<ImmediateWriteBatch>(files))
        , m_results(sources.size())
    {
    }

    BatchResult run(unsigned jobs)
    {
        const std::size_t total = m_sources.size();
        m_plan = PlanBatch(m_sources, m_settings, m_files, jobs);
        const std::function<void()> convertRest = [this, total] {
            for (std::size_t i = m_next++; i < total; i = m_next++)
                settle(i);
        };
        // With one job, or when no thread could be made, the calling thread
        // converts, as many files between two reports as it takes to finish the next.
        const std::vector<std::jthread> workers = jobs > 1 && total > 1
                                                      ? startThreads(std::min<std::size_t>(jobs, total), convertRest)
                                                      : std::vector<std::jthread>{};
        BatchResult result;
        std::size_t handedOn = 0;
        while (handedOn < total) {
            // The next file in order may wait for a commit that later files bring.
            while (workers.empty() && m_next < total && !m_results.nextDone())
                settle(m_next++);
            for (const auto &[index, file] : m_results.takeNext()) {
                ++handedOn;
                report(index, file, result);
            }
            // Files skipped after a stop are not done.
            if (m_report.progress)
                m_report.progress(handedOn - result.skipped, total);
        }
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
            m_results.finish(i, std::move(*result));
        const bool last = ++m_settled == m_sources.size();
        if (last || (waits && m_writes->full()))
            commit();
    }

    void commit()
    {
        const std::lock_guard lock(m_committing);
        for (const auto &[i, written] : m_writes->commit())
            m_results.finish(i, written.written() ? FileResult{} : FileResult{Outcome::WriteFailed, nullptr, written});
    }

    // On the calling thread, in the order of the files.
    void report(std::size_t index, const FileResult &file, BatchResult &result)
    {
        if (file.outcome == Outcome::Converted)
            return;
        if (file.outcome == Outcome::Skipped) {
            ++result.skipped;
            return;
        }
        ++result.failed;
        if (!m_report.failed)
            return;
        try {
            switch (file.outcome) {
            case Outcome::Refused:
                m_report.failed(index, *m_plan.refusals[index]);
                return;
            case Outcome::WriteFailed:
                ThrowUnlessWritten(file.write, m_plan.outputs[index]);
                return;
            default:
                std::rethrow_exception(file.error);
            }
        } catch (const CommandError &error) {
            m_report.failed(index, error);
        } catch (const std::bad_alloc &) {
            m_report.failed(index, m_outOfMemory);
        } catch (const std::exception &error) {
            m_report.failed(index, CommandError(error.what()));
        }
    }

    const std::vector<std::string> &m_sources;
    const BatchSettings &m_settings;
    Files &m_files;
    const BatchReport &m_report;
    const std::atomic<bool> *m_stop = nullptr;
    // Made before any file, for the failures that leave no memory to make it.
    const CommandError m_outOfMemory{OutOfMemoryError()};
    const std::unique_ptr<WriteBatch> m_writes;
    BatchPlan m_plan;
    OrderedResults m_results;
    std::mutex m_committing;
    std::atomic<std::size_t> m_next{0};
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
