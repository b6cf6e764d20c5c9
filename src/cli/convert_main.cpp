// SPDX-License-Identifier: MIT
// corvane-convert: the window's screen-file conversion for many files at once.
#include "batch_conversion.h"
#include "command_line.h"
#include "convert_options.h"
#include "error_output.h"
#include "posix_files.h"
#include "process_room.h"
#include "screen_file_animation.h"
#include "shell_quoted.h"
#include "stop_signals.h"
#include "terminal_progress.h"
#include "tool_start.h"

#include <sched.h>

#include <csignal>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <thread>

namespace {

constexpr char Program[] = "corvane-convert";

std::atomic<bool> StopAsked{false};
volatile std::sig_atomic_t StopSignal = 0;

void askStop(int signal)
{
    StopSignal = signal;
    StopAsked = true;
}

// A line on standard error.
void say(const std::string &line)
{
    WriteErrorOutput(line + "\n");
}

// Stops as the batch does: ends by the signal once the file is written.
[[noreturn]] void endByStopSignal(int signal)
{
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    std::_Exit(128 + signal); // should the signal not end the tool
}

// Each failed source on its own line, the count of those done on the terminal.
BatchReport ReportOn(TerminalProgress &progress, const ConvertOptions &options)
{
    BatchReport report;
    report.failed = [&progress, &options](std::size_t index, const CommandError &error) {
        progress.clear();
        say(ShellQuoted(options.files[index]) + ": " + ToolErrorText(error));
    };
    report.progress = [&progress](std::size_t done, std::size_t total) { progress.update(done, total); };
    return report;
}

int animate(const ConvertOptions &options, Files &files)
{
    TerminalProgress progress(WriteErrorOutput, ErrorOutputIsTerminal(), Program);
    const BatchReport report = ReportOn(progress, options);
    const AnimationSettings settings{options.settings.kind, options.settings.scale, options.frameSeconds};
    AnimationResult result;
    try {
        result = AnimateScreenFiles(options.files, options.animation, settings, files, report, &StopAsked);
    } catch (const CommandError &error) {
        progress.clear();
        say(std::string(Program) + ": " + ToolErrorText(error));
        return 1;
    } catch (const std::bad_alloc &) { // the animation under way is freed by now
        progress.clear();
        say(std::string(Program) + ": " + ToolErrorText(OutOfMemoryError()));
        return 1;
    } catch (const std::exception &error) { // giflib's failure
        progress.clear();
        say(std::string(Program) + ": " + error.what() + ".");
        return 1;
    }
    progress.clear();
    // An animation of no screen is no file.
    if (!result.written)
        say(std::string(Program) + ": " + ShellQuoted(options.animation) + " not written: no screen was read into it");
    if (const int signal = StopSignal; signal != 0) {
        say(std::string(Program) + ": stopped; " + std::to_string(result.skipped) + " file(s) left out of "
            + ShellQuoted(options.animation));
        endByStopSignal(signal);
    }
    return result.written && result.failed == 0 ? 0 : 1;
}

unsigned processorCount()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        return static_cast<unsigned>(CPU_COUNT(&allowed));
    return std::thread::hardware_concurrency();
}

} // namespace

int main(int argc, char **argv)
{
    ConvertOptions options;
    if (const std::optional<int> done =
            ReadCommandLine(argc, argv, Program, CORVANE_VERSION, ParseConvertOptions, ConvertHelp, options))
        return *done;

    // Every signal that would end the tool lets the files under way finish, so
    // that nothing half-written or temporary is left, and starts no other; then
    // the tool ends by that same signal.
    CatchStopSignals(askStop);
    // A picture beyond the file-size limit fails its write, reported for its file.
    std::signal(SIGXFSZ, SIG_IGN);

    PosixFiles files;
    if (!options.animation.empty())
        return animate(options, files);
    // A folder that takes no pictures fails every file alike: said once, before any is read.
    if (const std::string &folder = options.settings.outputDir; !folder.empty()) {
        const WriteResult probe = files.canCreate(folder + "/.corvane-probe");
        if (!probe.written()) {
            say(std::string(Program) + ": no picture can be written into " + ShellQuoted(folder) + " ("
                + FailureText(probe.failure) + "); nothing converted");
            return 1;
        }
    }

    TerminalProgress progress(WriteErrorOutput, ErrorOutputIsTerminal(), Program);
    const BatchReport report = ReportOn(progress, options);
    const ProcessRoom room = RoomLeft();
    const unsigned jobs =
        BatchJobs(options.jobs, processorCount(), options.settings, {room.addressBytes, room.descriptors});
    const BatchResult result = ConvertBatch(options.files, options.settings, jobs, files, report, &StopAsked);
    progress.clear();

    if (const int signal = StopSignal; signal != 0) {
        say(std::string(Program) + ": stopped; " + std::to_string(result.skipped) + " file(s) not converted");
        endByStopSignal(signal);
    }
    return result.failed == 0 ? 0 : 1;
}
