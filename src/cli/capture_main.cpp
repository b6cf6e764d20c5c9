// SPDX-License-Identifier: MIT
// corvane-capture: the window's serial capture, from a script or a terminal.
#include "capture_options.h"
#include "capture_port.h"
#include "capture_progress.h"
#include "command_error.h"
#include "command_line.h"
#include "image_bitmap.h"
#include "image_export.h"
#include "picture_file.h"
#include "posix_files.h"
#include "qt_event_loop.h"
#include "qt_png_encoder.h"
#include "qt_serial_ports.h"
#include "screen_capture.h"
#include "serial_line.h"
#include "serial_port.h"
#include "shell_quoted.h"
#include "steady_clock.h"
#include "terminal_progress.h"
#include "tool_start.h"

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>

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
                 std::optional<Clock::TimePoint> deadline)
        : m_progress(progress)
        , m_clock(clock)
        , m_records(records)
        , m_port(std::move(port))
        , m_deadline(deadline)
    {
    }

    void recordReceived(int record) override
    {
        m_received = record + 1;
        m_progress.show("received " + ofRecords(m_received));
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
    // "4 of 16 records received", or, when nothing came since a resync, how
    // far the screen it dropped got.
    std::string got() const
    {
        if (m_received == 0 && m_beforeResync > 0)
            return ofRecords(0) + " received (a screen broke off after " + ofRecords(m_beforeResync) + ")";
        return ofRecords(m_received) + " received";
    }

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
};

int failWith(TerminalProgress &progress, const std::string &message)
{
    progress.clear();
    std::fprintf(stderr, "%s: %s\n", Program, message.c_str());
    return 1;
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

    CatchStopSignals(askCancel, {SIGINT, SIGTERM, SIGHUP});

    // No display needed: the serial port only wants an event loop.
    QCoreApplication application(argc, argv);
    TerminalProgress progress(stderr, Program);
    QtSerialPorts ports;
    PosixFiles files;

    // A screen is never thrown away for want of a place to put it.
    try {
        CheckPictureFileCanBeMade(options.output, files);
    } catch (const CommandError &error) {
        return failWith(progress, error.text(ShellQuoted) + ".");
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
    ToolProgress toolProgress(progress, clock, records, shownPort, deadline);
    progress.show("waiting for the screen on " + shownPort + " (Ctrl+C to stop)");

    QtEventLoop events;
    ImageBitmap image;
    const CaptureContext context{ports, configHome, events, clock, toolProgress, image};
    const CaptureEnd end = CaptureOnLine(options.kind, *port, context);
    port.reset();

    const std::string got = toolProgress.got();
    switch (end) {
    case CaptureEnd::Drawn:
        break;
    case CaptureEnd::PortGone:
        return failWith(progress, shownPort + ": the port went away (cable unplugged or line hung up) with " + got
                                      + "; nothing written");
    case CaptureEnd::Cancelled:
        if (toolProgress.timedOut())
            return failWith(progress, "no complete screen within " + secondsText(*options.timeoutSeconds) + ", " + got
                                          + "; nothing written");
        return failWith(progress, "stopped with " + got + "; nothing written");
    case CaptureEnd::QuitTaken:
    case CaptureEnd::PortUnavailable:
        return failWith(progress, "the capture ended with " + got + "; nothing written");
    }

    QtPngEncoder png;
    try {
        SavePictureToFile(image, options.format, options.scale, options.output, files, png);
    } catch (const CommandError &error) {
        return failWith(progress, error.text(ShellQuoted) + ".");
    }
    progress.clear();
    return 0;
}
