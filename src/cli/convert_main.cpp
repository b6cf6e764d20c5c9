// corvane-convert: the window's screen-file conversion for many files at once.
#include "batch_conversion.h"
#include "command_line.h"
#include "convert_options.h"
#include "file_name_text.h"
#include "posix_files.h"
#include "qt_png_encoder.h"
#include "terminal_progress.h"
#include "tool_start.h"

#include <csignal>
#include <cstdio>

namespace {

constexpr char Program[] = "corvane-convert";

std::atomic<bool> StopAsked{false};
volatile std::sig_atomic_t StopSignal = 0;

void askStop(int signal)
{
    StopSignal = signal;
    StopAsked = true;
}

} // namespace

int main(int argc, char **argv)
{
    ConvertOptions options;
    if (const std::optional<int> done =
            ReadCommandLine(argc, argv, Program, CORVANE_VERSION, ParseConvertOptions, ConvertHelp, options))
        return *done;

    // Ctrl+C lets the files under way finish, so that no hidden temporary file
    // is left behind, and starts no other. Not every file is converted then: 1.
    CatchStopSignals(askStop, {SIGINT, SIGTERM});

    TerminalProgress progress(stderr, Program);
    PosixFiles files;
    QtPngEncoder png;
    BatchReport report;
    report.failed = [&](std::size_t index, const std::string &message) {
        progress.clear();
        std::fprintf(stderr, "%s: %s.\n", FileNameText(options.files[index]).c_str(), message.c_str());
    };
    report.progress = [&](std::size_t done, std::size_t total) { progress.show(done, total); };
    const BatchResult result =
        ConvertBatch(options.files, options.settings, options.jobs, files, png, report, &StopAsked);
    progress.clear();

    if (StopSignal != 0) {
        std::fprintf(stderr, "%s: stopped; %zu file(s) not converted\n", Program, result.skipped);
        return 1;
    }
    return result.failed == 0 ? 0 : 1;
}
