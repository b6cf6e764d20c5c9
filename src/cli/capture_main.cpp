// corvane-capture: the window's serial capture, from a script or a terminal.
#include "capture_options.h"
#include "capture_window.h"
#include "command_error.h"
#include "command_line.h"
#include "image_bitmap.h"
#include "picture_file.h"
#include "posix_files.h"
#include "qt_event_loop.h"
#include "qt_png_encoder.h"
#include "qt_serial_ports.h"
#include "screen_capture.h"
#include "serial_line.h"
#include "serial_port.h"
#include "shell_quoted.h"
#include "terminal_progress.h"
#include "tool_start.h"

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <sstream>

namespace {

constexpr char Program[] = "corvane-capture";

volatile std::sig_atomic_t StopSignal = 0;

void askStop(int signal)
{
    StopSignal = signal;
}

// The capture's status line: rows counted as records come in, on a terminal;
// a stop on Ctrl+C, SIGTERM or the time-out.
class ToolWindow : public CaptureWindow
{
public:
    using Clock = std::chrono::steady_clock;

    ToolWindow(TerminalProgress &progress, int records, std::optional<Clock::time_point> deadline)
        : m_progress(progress)
        , m_records(records)
        , m_deadline(deadline)
    {
    }

    std::string caption() const override { return m_caption; }
    void setCaption(const std::string &text) override
    {
        m_caption = text;
        const std::optional<int> row = WholeNumber(text, 0, 127);
        // Eight rows a record: the last row of a band means its record is in.
        if (row && *row % 8 == 7) {
            m_received = *row / 8 + 1;
            m_progress.show("received " + std::to_string(m_received) + " of " + std::to_string(m_records) + " records");
        }
    }
    bool takeCancelRequest() override
    {
        if (StopSignal != 0)
            return true;
        m_timedOut = m_deadline && Clock::now() >= *m_deadline;
        return m_timedOut;
    }

    int received() const { return m_received; }
    bool timedOut() const { return m_timedOut; }

private:
    TerminalProgress &m_progress;
    int m_records = 0;
    std::optional<Clock::time_point> m_deadline;
    std::string m_caption;
    int m_received = 0;
    bool m_timedOut = false;
};

int failWith(TerminalProgress &progress, const std::string &message)
{
    progress.clear();
    std::fprintf(stderr, "%s: %s\n", Program, message.c_str());
    return 1;
}

std::string openFailure(const PortFailure &failure, const std::string &port)
{
    switch (failure.cause) {
    case PortFailure::Cause::Missing:
        return port + ": no such serial port (is the cable or USB adapter plugged in?)";
    case PortFailure::Cause::NoPermission:
        return port
               + ": permission denied; serial ports are for members of the group 'dialout': "
                 "run 'sudo adduser $USER dialout', then log out and in again";
    case PortFailure::Cause::Busy:
        return port + ": the port is busy: another program (or another capture) has it open";
    case PortFailure::Cause::None:
    case PortFailure::Cause::Other:
        break;
    }
    return port + ": can't open the port" + (failure.detail.empty() ? std::string() : ": " + failure.detail);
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

    CatchStopSignals(askStop, {SIGINT, SIGTERM, SIGHUP});

    // No display needed: the serial port only wants an event loop.
    QCoreApplication application(argc, argv);
    TerminalProgress progress(stderr, Program);
    QtSerialPorts ports;

    std::string path = options.port;
    std::string shownPort = ShellQuoted(options.port);
    if (!IsDevicePath(options.port)) {
        path = CapturePortPath(options.port, ConfigHome(), ports);
        shownPort += " (" + ShellQuoted(path) + ")";
    }
    std::unique_ptr<SerialLine> port = OpenCapturePath(path, ports);
    if (!port)
        return failWith(progress, openFailure(ports.lastOpenFailure(), shownPort));

    const int records = RecordCount(options.kind);
    std::optional<ToolWindow::Clock::time_point> deadline;
    if (options.timeoutSeconds)
        deadline = ToolWindow::Clock::now()
                   + std::chrono::duration_cast<ToolWindow::Clock::duration>(
                       std::chrono::duration<double>(*options.timeoutSeconds));
    ToolWindow window(progress, records, deadline);
    progress.show("waiting for the screen on " + shownPort + " (Ctrl+C to stop)");

    QtEventLoop events;
    ImageBitmap image;
    const CaptureContext context{ports, events, window, image};
    const CaptureEnd end = CaptureOnLine(options.kind, *port, context);
    port.reset();

    const std::string got = std::to_string(window.received()) + " of " + std::to_string(records) + " records received";
    switch (end) {
    case CaptureEnd::Drawn:
        break;
    case CaptureEnd::PortGone:
        return failWith(progress, shownPort + ": the port went away (cable unplugged or line hung up) with " + got
                                      + "; nothing written");
    case CaptureEnd::Cancelled:
        if (window.timedOut())
            return failWith(progress, "no complete screen within " + secondsText(*options.timeoutSeconds) + ", " + got
                                          + "; nothing written");
        return failWith(progress, "stopped with " + got + "; nothing written");
    case CaptureEnd::QuitTaken:
    case CaptureEnd::PortUnavailable:
        return failWith(progress, "the capture ended with " + got + "; nothing written");
    }

    PosixFiles files;
    QtPngEncoder png;
    try {
        SavePictureToFile(image, options.format, options.scale, options.output, files, png);
    } catch (const CommandError &error) {
        return failWith(progress, error.text(ShellQuoted) + ".");
    }
    progress.clear();
    return 0;
}
