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

OutputKey outputKey(Files &files, const std::string &name)
{
    // A link is keyed by where it leads, so that a link to nothing yet that
    // another picture of the batch will make is a second name of that picture.
    const std::string output = files.writeTarget(name);
    if (const std::optional<FileIdentity> file = files.identity(output))
        return {KeyKind::File, *file, {}};
    if (const std::optional<FileIdentity> where = files.identity(FolderOf(output)))
        return {KeyKind::InFolder, *where, output.substr(output.rfind('/') + 1)};
    return {KeyKind::Spelling, {}, normalised(output)};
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
    const ScreenPlanes planes = ReadScreenFile(settings.kind, files, source, OpenAccess::ReadOnly);
    ImageBitmap bitmap;
    RenderPlanes(planes, bitmap);
    return EncodePicture(bitmap, settings.format, settings.scale);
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
    const unsigned wanted = asked == 0 ? processors : std::min(asked, processors);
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

BatchPlan PlanBatch(const std::vector<std::string> &sources, const BatchSettings &settings, Files &files)
{
    const std::string format = PictureFormatName(settings.format);
    const std::size_t total = sources.size();
    BatchPlan plan;
    plan.refusals.resize(total);
    for (const std::string &source : sources)
        plan.outputs.push_back(PictureFileName(source, settings));

    for (std::size_t i = 0; i < total; ++i) {
        if (files.sameFile(sources[i], plan.outputs[i]))
            plan.refusals[i] = SourceAsOutputError(plan.outputs[i], format);
    }
    std::map<FileIdentity, std::size_t> read;
    for (std::size_t i = 0; i < total; ++i) {
        if (!plan.refusals[i])
            if (const std::optional<FileIdentity> file = files.identity(sources[i]))
                read.try_emplace(*file, i);
    }
    std::map<OutputKey, std::size_t> claimed;
    for (std::size_t i = 0; i < total; ++i) {
        if (plan.refusals[i])
            continue;
        const OutputKey key = outputKey(files, plan.outputs[i]);
        const auto source =
            std::get<KeyKind>(key) == KeyKind::File ? read.find(std::get<FileIdentity>(key)) : read.end();
        if (source != read.end()) {
            plan.refusals[i] = CommandError("Le fichier " + format + " %s remplacerait le fichier source %s",
                                            {plan.outputs[i], sources[source->second]});
            continue;
        }
        const auto [claimer, isNew] = claimed.try_emplace(key, i);
        if (!isNew)
            plan.refusals[i] = CommandError("Le fichier " + format + " %s serait aussi écrit pour %s",
                                            {plan.outputs[i], sources[claimer->second]});
    }
    return plan;
}

BatchResult ConvertBatch(const std::vector<std::string> &sources, const BatchSettings &settings, unsigned jobs,
                         Files &files, const BatchReport &report, const std::atomic<bool> *stop)
{
    const std::size_t total = sources.size();
    const BatchPlan plan = PlanBatch(sources, settings, files);
    // Made before any file, for the failures that leave no memory to make it.
    const CommandError outOfMemory(std::bad_alloc().what());
    // A single file keeps the window's way: flushed on its own before it takes its name.
    const std::unique_ptr<WriteBatch> writes =
        total > 1 ? files.newWriteBatch() : std::make_unique<ImmediateWriteBatch>(files);

    OrderedResults results(total);
    std::mutex committing;
    const auto commit = [&] {
        const std::lock_guard lock(committing);
        for (const auto &[i, written] : writes->commit())
            results.finish(i, written.written() ? FileResult{} : FileResult{Outcome::WriteFailed, nullptr, written});
    };
    // Nothing when the picture is written and waits for the commit.
    const auto convertOne = [&](std::size_t i) -> std::optional<FileResult> {
        if (stop != nullptr && *stop)
            return FileResult{Outcome::Skipped, nullptr, {}};
        if (plan.refusals[i])
            return FileResult{Outcome::Refused, nullptr, {}};
        // Too many open files may be cured by committing the waiting ones,
        // which closes the batch's own descriptors: then the file is tried again.
        for (int attempt = 0;; ++attempt) {
            try {
                const WriteResult written =
                    writes->stage(i, plan.outputs[i], ScreenFilePicture(sources[i], settings, files));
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
    };

    // The thread that fills the batch, or that settles the last file, commits it.
    std::atomic<std::size_t> settled{0};
    const auto settle = [&](std::size_t i) {
        std::optional<FileResult> result = convertOne(i);
        const bool waits = !result;
        if (result)
            results.finish(i, std::move(*result));
        const bool last = ++settled == total;
        if (last || (waits && writes->full()))
            commit();
    };
    std::atomic<std::size_t> next{0};
    const std::function<void()> convertRest = [&] {
        for (std::size_t i = next++; i < total; i = next++)
            settle(i);
    };
    if (jobs == 0)
        jobs = std::max(1U, std::thread::hardware_concurrency());
    // With one job, or when no thread could be made, the calling thread
    // converts, as many files between two reports as it takes to finish the next.
    const std::vector<std::jthread> workers = jobs > 1 && total > 1
                                                  ? startThreads(std::min<std::size_t>(jobs, total), convertRest)
                                                  : std::vector<std::jthread>{};

    const auto reportFailure = [&](std::size_t index, const FileResult &file) {
        if (!report.failed)
            return;
        try {
            switch (file.outcome) {
            case Outcome::Refused:
                report.failed(index, *plan.refusals[index]);
                return;
            case Outcome::WriteFailed:
                ThrowUnlessWritten(file.write, plan.outputs[index]);
                return;
            default:
                std::rethrow_exception(file.error);
            }
        } catch (const CommandError &error) {
            report.failed(index, error);
        } catch (const std::bad_alloc &) {
            report.failed(index, outOfMemory);
        } catch (const std::exception &error) {
            report.failed(index, CommandError(error.what()));
        }
    };
    BatchResult result;
    std::size_t handedOn = 0;
    while (handedOn < total) {
        // The next file in order may wait for a commit that later files bring.
        while (workers.empty() && next < total && !results.nextDone())
            settle(next++);
        for (const auto &[index, file] : results.takeNext()) {
            ++handedOn;
            if (file.outcome == Outcome::Skipped) {
                ++result.skipped;
            } else if (file.outcome != Outcome::Converted) {
                ++result.failed;
                reportFailure(index, file);
            }
        }
        // Files skipped after a stop are not done.
        if (report.progress)
            report.progress(handedOn - result.skipped, total);
    }
    return result;
}
