// SPDX-License-Identifier: MIT
#include "screen_file_animation.h"

#include "files.h"
#include "gif_animation.h"
#include "picture_file.h"

#include <exception>
#include <optional>

// Builds the whole animation in memory and writes it out once at the end. A first pass compares
// every source with the output and ends the run on a clash; a second reads and encodes the sources
// one by one. Trouble with a source goes to the report and the loop goes on, while trouble with
// the output is thrown to the caller.
AnimationResult AnimateScreenFiles(const std::vector<std::string> &sources, const std::string &output,
                                   const AnimationSettings &settings, Files &files, const BatchReport &report,
                                   const std::atomic<bool> *stop)
{
    const FailureReport failed(report);
    AnimationResult result;
    const std::string format = PictureFormatName(PictureFormat::Gif);
    // The output is looked up once; when it is not there, only its own name could be it.
    const std::optional<FileIdentity> outputFile = files.identity(output);
    for (std::size_t i = 0; i < sources.size(); ++i) {
        // Without the test of outputFile, an output that does not exist would equal a source that
        // has no identity either.
        if (sources[i] == output || (outputFile && files.identity(sources[i]) == outputFile)) {
            failed(i, SourceAsOutputError(output, format));
            ++result.failed;
        }
    }
    if (result.failed != 0)
        return result;
    CheckPictureFileCanBeMade(output, files);

    // The table comes before the first frame: chosen by the kind, not by the screens.
    GifAnimation animation(settings.kind == ScreenKind::TwoLevel ? std::span<const Rgb>(TwoLevelColours)
                                                                 : FourGrayColours,
                           settings.scale);
    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (stop != nullptr && *stop) {
            // With 10 sources and a stop seen at i = 4, sources 0 to 3 were tried and 6 are
            // skipped.
            result.skipped = sources.size() - i;
            break;
        }
        try {
            animation.addScreen(ReadScreenFile(settings.kind, files, sources[i], OpenAccess::ReadOnly),
                                settings.frameSeconds);
        } catch (...) {
            // Failures of addScreen land here as well as those of the reader; the frames encoded
            // before stay in the animation.
            failed(i, std::current_exception());
            ++result.failed;
        }
        if (report.progress)
            report.progress(i + 1, sources.size());
    }
    result.frames = animation.frameCount();
    if (result.frames == 0)
        return result;
    ThrowUnlessWritten(files.writeWhole(output, animation.bytes()), output);
    result.written = true;
    return result;
}
