#include "batch_conversion.h"

#include "command_error.h"
#include "file_name_text.h"
#include "image_bitmap.h"
#include "image_export.h"
#include "screen_file.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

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

} // namespace

std::string FormatName(PictureFormat format)
{
    return format == PictureFormat::Png ? "PNG" : "BMP";
}

std::string PictureFileName(const std::string &source, const BatchSettings &settings)
{
    std::string name = BitmapFileName(source);
    if (settings.format == PictureFormat::Png)
        name.replace(name.size() - 3, 3, "PNG");
    if (settings.outputDir.empty())
        return name;
    const std::size_t slash = name.rfind('/');
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    return settings.outputDir.ends_with('/') ? settings.outputDir + base : settings.outputDir + '/' + base;
}

std::vector<std::uint8_t> ScreenFilePicture(const std::string &source, const std::string &output,
                                            const BatchSettings &settings, Files &files, PngEncoder &png)
{
    const ScreenPlanes planes = ReadScreenFile(settings.kind, files, source);
    RefuseSourceAsOutput(files, source, output, FormatName(settings.format));
    ImageBitmap bitmap;
    RenderPlanes(planes, bitmap);
    return EncodePicture(bitmap, settings.format, settings.scale, png);
}

void ConvertScreenFileTo(const std::string &source, const std::string &output, const BatchSettings &settings,
                         Files &files, PngEncoder &png)
{
    SavePictureBytes(ScreenFilePicture(source, output, settings, files, png), output, files);
}

BatchResult ConvertBatch(const std::vector<std::string> &sources, const BatchSettings &settings, unsigned jobs,
                         Files &files, PngEncoder &png, const BatchReport &report, const std::atomic<bool> *stop)
{
    const std::size_t total = sources.size();
    std::vector<std::string> outputs(total);
    std::vector<std::optional<std::string>> failures(total);
    std::vector<bool> refused(total, false);

    std::map<std::string, std::size_t> firstWriter;
    for (std::size_t i = 0; i < total; ++i) {
        outputs[i] = PictureFileName(sources[i], settings);
        const auto [found, isNew] = firstWriter.try_emplace(normalised(outputs[i]), i);
        if (!isNew) {
            failures[i] = "Le fichier " + FormatName(settings.format) + " " + FileNameText(outputs[i])
                          + " serait aussi écrit pour " + FileNameText(sources[found->second]);
            refused[i] = true;
        }
    }

    // A single file keeps the window's way: flushed on its own before it takes its name.
    const std::unique_ptr<WriteBatch> writes =
        total > 1 ? files.newWriteBatch() : std::make_unique<ImmediateWriteBatch>(files);
    std::mutex mutex;
    std::condition_variable finished;
    std::vector<bool> done(total, false);
    std::size_t doneCount = 0;
    std::size_t waitingCount = 0; // written, waiting for the commit to take their names
    std::atomic<std::size_t> next{0};
    const auto finish = [&](std::size_t i, std::optional<std::string> failure) {
        {
            const std::lock_guard lock(mutex);
            failures[i] = std::move(failure);
            done[i] = true;
            ++doneCount;
        }
        finished.notify_one();
    };
    const auto wait = [&] {
        {
            const std::lock_guard lock(mutex);
            ++waitingCount;
        }
        finished.notify_one();
    };
    const auto commitDue = [&] { return waitingCount > 0 && (doneCount + waitingCount == total || writes->full()); };
    const auto commit = [&] {
        const auto outcomes = writes->commit();
        {
            const std::lock_guard lock(mutex);
            waitingCount -= outcomes.size();
        }
        for (const auto &[i, outcome] : outcomes) {
            std::optional<std::string> failure;
            try {
                ThrowUnlessWritten(outcome, outputs[i]);
            } catch (const std::exception &error) {
                failure = error.what();
            }
            finish(i, std::move(failure));
        }
    };

    std::vector<char> skipped(total, 0); // not vector<bool>: threads set elements side by side
    const auto convertOne = [&](std::size_t i) {
        if (stop != nullptr && *stop) {
            skipped[i] = 1;
            return finish(i, std::nullopt);
        }
        if (refused[i])
            return finish(i, failures[i]);
        try {
            const std::vector<std::uint8_t> bytes = ScreenFilePicture(sources[i], outputs[i], settings, files, png);
            const WriteOutcome outcome = writes->stage(i, outputs[i], bytes);
            if (outcome == WriteOutcome::Written)
                return wait();
            ThrowUnlessWritten(outcome, outputs[i]);
        } catch (const std::exception &error) {
            return finish(i, error.what());
        }
    };

    if (jobs == 0)
        jobs = std::max(1U, std::thread::hardware_concurrency());
    // With one job the calling thread converts, one file between two reports.
    const bool threaded = jobs > 1 && total > 1;
    std::vector<std::jthread> workers;
    if (threaded) {
        for (std::size_t t = 0; t < std::min<std::size_t>(jobs, total); ++t)
            workers.emplace_back([&] {
                for (std::size_t i = next++; i < total; i = next++)
                    convertOne(i);
            });
    }

    using Clock = std::chrono::steady_clock;
    constexpr auto ProgressEvery = std::chrono::milliseconds(100);
    auto lastProgress = Clock::now() - ProgressEvery;
    std::size_t reported = 0;
    BatchResult result;
    while (reported < total) {
        if (!threaded && next < total)
            convertOne(next++);
        bool commitNow = false;
        {
            std::unique_lock lock(mutex);
            if (threaded)
                finished.wait_for(lock, ProgressEvery, [&] { return done[reported] || commitDue(); });
            commitNow = commitDue();
        }
        if (commitNow)
            commit();
        std::vector<std::pair<std::size_t, std::string>> toReport;
        std::size_t doneNow = 0;
        {
            const std::lock_guard lock(mutex);
            for (; reported < total && done[reported]; ++reported) {
                if (skipped[reported])
                    ++result.skipped;
                else if (failures[reported])
                    toReport.emplace_back(reported, *failures[reported]);
            }
            doneNow = doneCount;
        }
        for (const auto &[index, message] : toReport) {
            ++result.failed;
            if (report.failed)
                report.failed(index, message);
        }
        const auto now = Clock::now();
        if (report.progress && (now - lastProgress >= ProgressEvery || reported == total)) {
            lastProgress = now;
            report.progress(doneNow, total);
        }
    }
    return result;
}
