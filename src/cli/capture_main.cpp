// SPDX-License-Identifier: MIT
// corvane-capture: the window's serial capture, from a script or a terminal.
#include "capture_options.h"
#include "capture_port.h"
#include "command_error.h"
#include "command_line.h"
#include "error_output.h"
#include "live_view.h"
#include "picture_file.h"
#include "posix_files.h"
#include "qt_event_loop.h"
#include "qt_serial_ports.h"
#include "screen_capture.h"
#include "screen_output.h"
#include "serial_line.h"
#include "serial_port.h"
#include "steady_clock.h"
#include "stop_signals.h"
#include "terminal_progress.h"
#include "tool_progress.h"
#include "tool_start.h"

#include <QCoreApplication>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>

#include <sys/resource.h>

namespace {

constexpr char Program[] = "corvane-capture";

volatile std::sig_atomic_t StopSignal = 0;

void askStop(int signal)
{
    StopSignal = signal;
}

int failWith(TerminalProgress &progress, const std::string &message)
{
    progress.clear();
    WriteErrorOutput(std::string(Program) + ": " + message + "\n");
    return 1;
}

// A lecture hall of viewers needs more descriptors than the 1024 a process
// gets by default; the hard limit is the system's to give.
void allowManyConnections()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        // Unused: without it, fewer viewers can come, no more.
        (void)setrlimit(RLIMIT_NOFILE, &limit);
    }
}

std::string secondsText(double seconds)
{
    std::ostringstream text;
    text << seconds << (seconds == 1 ? " second" : " seconds");
    return text.str();
}

} // namespace

int main(int argc, char **argv)
{
    CaptureOptions options;
    if (const std::optional<int> done =
            ReadCommandLine(argc, argv, Program, CORVANE_VERSION, ParseCaptureOptions, CaptureHelp, options))
        return *done;

    // The same stops as corvane-convert's: the port is closed and its lock files go.
    CatchStopSignals(askStop);

    // No display needed: the serial port only wants an event loop.
    QCoreApplication application(argc, argv);
    TerminalProgress progress(WriteErrorOutput, ErrorOutputIsTerminal(), Program);
    QtSerialPorts ports;
    PosixFiles files;

    ScreenOutput output(options, files);
    // A screen is never thrown away for want of a place to put it.
    try {
        if (!options.output.empty())
            CheckPictureFileCanBeMade(output.nextName(), files);
    } catch (const CommandError &error) {
        return failWith(progress, ToolErrorText(error));
    }
    std::unique_ptr<LiveView> live;
    if (options.serve) {
        allowManyConnections();
        LiveViewStart started = LiveView::Start(*options.serve);
        if (!started.view)
            return failWith(progress, "can't serve the live view on " + options.serve->host + ":"
                                          + std::to_string(options.serve->port) + " (" + std::strerror(started.error)
                                          + ")");
        live = std::move(started.view);
        WriteErrorOutput("live view: " + live->urls().front() + "\n");
    }
    const std::string configHome = ConfigHome(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
    ToolPort tool = OpenToolPort(options.port, configHome, ports);
    if (!tool.line)
        return failWith(progress, OpenFailureMessage(tool.failure, tool.shown));
    std::unique_ptr<SerialLine> line = std::move(tool.line);
    const std::string &shownPort = tool.shown;

    const int records = RecordCount(options.kind);
    const SteadyClock clock;
    std::optional<Clock::TimePoint> deadline;
    if (options.timeoutSeconds)
        deadline = clock.now()
                   + std::chrono::duration_cast<Clock::TimePoint::duration>(
                       std::chrono::duration<double>(*options.timeoutSeconds));
    ToolProgress toolProgress(progress, clock, records, shownPort, deadline, options.count.has_value(), StopSignal);
    progress.show("waiting for the screen on " + shownPort + " (Ctrl+C to stop)");

    QtEventLoop events;
    ScreenPlanes received{};
    const CaptureContext context{ports, configHome, events, clock, toolProgress, [&](const ScreenPlanes &planes) {
                                     received = planes;
                                     if (live)
                                         live->showScreen(planes, std::chrono::system_clock::now());
                                 }};
    // Each screen is written as it stands, the port open for the next: a
    // stop or a pulled cable later keeps every screen written before it.
    const int wanted = options.count.value_or(1);
    CaptureEnd end = CaptureEnd::Drawn;
    try {
        end = CaptureOnLine(options.kind, *line, context, [&] {
            output.keep(received);
            return wanted == 0 || toolProgress.screens() < wanted;
        });
    } catch (const CommandError &error) {
        return failWith(progress, ToolErrorText(error));
    }
    line.reset();
    live.reset();

    const std::string got = toolProgress.got();
    const std::string kept = output.keptText();
    switch (end) {
    case CaptureEnd::Drawn:
        break;
    case CaptureEnd::PortGone:
        return failWith(progress,
                        shownPort + ": the port went away (cable unplugged or line hung up) with " + got + "; " + kept);
    case CaptureEnd::Cancelled:
        // Until stopped: the stop ends the run as asked, once a screen is in.
        if (wanted == 0 && toolProgress.screens() > 0)
            break;
        if (toolProgress.timedOut() && toolProgress.screens() == 0)
            return failWith(progress, "no complete screen within " + secondsText(*options.timeoutSeconds) + ", " + got
                                          + "; " + kept);
        if (toolProgress.timedOut())
            return failWith(progress,
                            "time-out after " + secondsText(*options.timeoutSeconds) + " with " + got + "; " + kept);
        return failWith(progress, "stopped with " + got + "; " + kept);
    case CaptureEnd::QuitTaken:
    case CaptureEnd::PortUnavailable:
        return failWith(progress, "the capture ended with " + got + "; " + kept);
    }
    progress.clear();
    return 0;
}
