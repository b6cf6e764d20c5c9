// SPDX-License-Identifier: MIT
// corvane-capture: the window's serial capture, from a script or a terminal.
#include "capture_options.h"
#include "capture_port.h"
#include "capture_progress.h"
#include "command_error.h"
#include "command_line.h"
#include "gif_recording.h"
#include "image_bitmap.h"
#include "live_view.h"
#include "picture_colours.h"
#include "picture_file.h"
#include "posix_files.h"
#include "qt_event_loop.h"
#include "qt_serial_ports.h"
#include "screen_capture.h"
#include "serial_line.h"
#include "serial_port.h"
#include "shell_quoted.h"
#include "steady_clock.h"
#include "stop_signals.h"
#include "terminal_progress.h"
#include "tool_start.h"

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>

#include <sys/resource.h>

namespace {

constexpr char Program[] = "corvane-capture";

volatile std::sig_atomic_t CancelSignal = 0;

void askCancel(int signal)
{
    CancelSignal = signal;
}

// The capture on the progress line of a terminal: records counted as they
// come in, each resync, and a cancel on Ctrl+C, SIGTERM or the time-out,
// which bounds the whole wait however many resyncs came meanwhile.
class ToolProgress : public CaptureProgress
{
public:
    ToolProgress(TerminalProgress &progress, const Clock &clock, int records, std::string port,
                 std::optional<Clock::TimePoint> deadline, bool numbered)
        : m_progress(progress)
        , m_clock(clock)
        , m_records(records)
        , m_port(std::move(port))
        , m_deadline(deadline)
        , m_numbered(numbered)
    {
    }

    void recordReceived(int record) override
    {
        m_received = record + 1;
        m_progress.show((m_numbered ? "screen " + std::to_string(m_screens + 1) + ": " : std::string()) + "received "
                        + ofRecords(m_received));
    }
    void screenDrawn(int screen) override
    {
        m_screens = screen + 1;
        m_received = 0;
        m_beforeResync = 0;
        if (m_numbered)
            m_progress.show(ScreensText(m_screens) + " received; waiting for the next on " + m_port
                            + " (Ctrl+C to stop)");
    }
    void resynced() override
    {
        m_beforeResync = m_received;
        m_received = 0;
        m_progress.show("the screen broke off after " + ofRecords(m_beforeResync) + "; waiting for the next on "
                        + m_port + " (Ctrl+C to stop)");
    }
    bool cancelRequested() override
    {
        if (CancelSignal != 0)
            return true;
        m_timedOut = m_deadline && m_clock.now() >= *m_deadline;
        return m_timedOut;
    }

    bool timedOut() const { return m_timedOut; }
    int screens() const { return m_screens; }
    // "4 of 16 records received", or, when nothing came since a resync, how
    // far the screen it dropped got; after screens, of the next.
    std::string got() const
    {
        if (m_screens == 0) {
            if (m_received == 0 && m_beforeResync > 0)
                return ofRecords(0) + " received (a screen broke off after " + ofRecords(m_beforeResync) + ")";
            return ofRecords(m_received) + " received";
        }
        std::string screens = ScreensText(m_screens) + " received";
        if (m_received == 0 && m_beforeResync > 0)
            return screens + " (the next broke off after " + ofRecords(m_beforeResync) + ")";
        if (m_received > 0)
            return screens + " and " + ofRecords(m_received) + " of the next";
        return screens;
    }

    static std::string ScreensText(int count) { return std::to_string(count) + (count == 1 ? " screen" : " screens"); }

private:
    std::string ofRecords(int count) const
    {
        return std::to_string(count) + " of " + std::to_string(m_records) + " records";
    }

    TerminalProgress &m_progress;
    const Clock &m_clock;
    int m_records = 0;
    std::string m_port;
    std::optional<Clock::TimePoint> m_deadline;
    int m_received = 0;
    int m_beforeResync = 0; // records of the screen the last resync dropped
    bool m_timedOut = false;
    bool m_numbered = false;
    int m_screens = 0;
};

// Where the screens of a run go: the one file named, or, with --count, a
// numbered file each, or one animation of them all.
class ScreenOutput
{
public:
    ScreenOutput(const CaptureOptions &options, Files &files)
        : m_options(options)
        , m_files(files)
    {
        if (Animates(options))
            m_animation = std::make_unique<GifRecording>(
                options.output,
                options.kind == CaptureKind::TwoLevel ? std::span<const Rgb>(TwoLevelColours) : FourGrayColours,
                options.scale, files);
    }

    // The file the next screen goes to.
    std::string nextName() const
    {
        return m_options.count && !m_animation ? NumberedOutput(m_options.output, m_kept + 1) : m_options.output;
    }

    // Writes the picture as the next screen's; throws CommandError. The
    // animation is whole after every frame, so that it is a valid file
    // whenever the run ends.
    void keep(const ImageBitmap &picture)
    {
        if (m_options.output.empty())
            return;
        if (m_animation) {
            m_animation->add(picture, m_options.frameSeconds);
        } else {
            SavePicture(picture, m_options.format, m_options.scale, nextName(), m_files);
        }
        ++m_kept;
    }

    // "nothing written", "kept in shot-0001.png to shot-0003.png".
    std::string keptText() const
    {
        if (m_kept == 0 || m_options.output.empty())
            return "nothing written";
        if (!m_options.count || m_animation)
            return "kept in " + ShellQuoted(m_options.output);
        const std::string first = ShellQuoted(NumberedOutput(m_options.output, 1));
        if (m_kept == 1)
            return "kept in " + first;
        return "kept in " + first + " to " + ShellQuoted(NumberedOutput(m_options.output, m_kept));
    }

private:
    const CaptureOptions &m_options;
    Files &m_files;
    std::unique_ptr<GifRecording> m_animation;
    int m_kept = 0;
};

int failWith(TerminalProgress &progress, const std::string &message)
{
    progress.clear();
    std::fprintf(stderr, "%s: %s\n", Program, message.c_str());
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
    CatchStopSignals(askCancel);

    // No display needed: the serial port only wants an event loop.
    QCoreApplication application(argc, argv);
    TerminalProgress progress(stderr, Program);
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
        std::fprintf(stderr, "live view: %s\n", live->url().c_str());
        std::fflush(stderr);
    }
    const std::string configHome = ConfigHome(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
    ToolPort tool = OpenToolPort(options.port, configHome, ports);
    if (!tool.line)
        return failWith(progress, tool.failure);
    std::unique_ptr<SerialLine> port = std::move(tool.line);
    const std::string &shownPort = tool.shown;

    const int records = RecordCount(options.kind);
    const SteadyClock clock;
    std::optional<Clock::TimePoint> deadline;
    if (options.timeoutSeconds)
        deadline = clock.now()
                   + std::chrono::duration_cast<Clock::TimePoint::duration>(
                       std::chrono::duration<double>(*options.timeoutSeconds));
    ToolProgress toolProgress(progress, clock, records, shownPort, deadline, options.count.has_value());
    progress.show("waiting for the screen on " + shownPort + " (Ctrl+C to stop)");

    QtEventLoop events;
    ImageBitmap image;
    const ShowScreen draw = DrawInto(image);
    const CaptureContext context{ports, configHome, events, clock, toolProgress, [&](const ScreenPlanes &planes) {
                                     draw(planes);
                                     if (live)
                                         live->showScreen(planes, std::chrono::system_clock::now());
                                 }};
    // Each screen is written as it stands, the port open for the next: a
    // stop or a pulled cable later keeps every screen written before it.
    const int wanted = options.count.value_or(1);
    CaptureEnd end = CaptureEnd::Drawn;
    try {
        end = CaptureOnLine(options.kind, *port, context, [&] {
            output.keep(image);
            return wanted == 0 || toolProgress.screens() < wanted;
        });
    } catch (const CommandError &error) {
        return failWith(progress, ToolErrorText(error));
    }
    port.reset();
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
