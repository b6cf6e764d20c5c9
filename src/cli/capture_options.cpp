// SPDX-License-Identifier: MIT
#include "capture_options.h"

#include "command_line.h"
#include "serial_port.h"

#include <array>
#include <cmath>

namespace {

// Reads the capture tool's command line into one CaptureOptions, or throws UsageError at the first
// thing wrong. ParseCommandLine splits the arguments by this table, then one pass in the order
// given checks and stores each value. Rules that involve several options wait until after that
// pass, because the options may come in any order. An option needs both an entry here and a branch
// in that pass: with the entry alone it would be accepted and do nothing.
const std::array<KnownOption, 10> Known{{
    {"mono", 'm', false},
    {"count", 'n', true},
    {"delay", 0, true},
    {"port", 'p', true},
    {"output", 'o', true},
    {"scale", 0, true},
    {"serve", 0, true},
    {"timeout", 't', true},
    {"help", 'h', false},
    {"version", 0, false},
}};

// The main program turns the time-out into the clock's own duration; even counted in nanoseconds
// this limit is 1e15, well inside 64 bits.
constexpr double MaxTimeoutSeconds = 1e6;
// The error message for --count and the help text spell this limit out, so they change with it.
constexpr int MaxCount = 1'000'000;

// A time-out: decimal seconds above 0 and at most MaxTimeoutSeconds.
std::optional<double> seconds(const std::string &text)
{
    // Text that is no number and a number out of range both come back as nullopt, so the caller
    // has one message for both. Zero is refused: waiting without limit is asked for by leaving the
    // option out.
    const std::optional<double> value = DecimalSeconds(text);
    if (!value || *value <= 0 || *value > MaxTimeoutSeconds)
        return std::nullopt;
    return value;
}

} // namespace

bool Animates(const CaptureOptions &options)
{
    // It is the presence of a count that matters, not its value: --count=0 and --count=1 both
    // animate a GIF, while no count gives a single picture. The answer holds only once the format
    // and the count implied by --serve are set.
    return options.count && options.format == PictureFormat::Gif;
}

std::string NumberedOutput(const std::string &output, int number)
{
    // The name's start is needed to tell an extension from a dot in a folder: in "shots.d/screen"
    // the last dot comes before the name, so the number goes to the end, "shots.d/screen-0007".
    const std::size_t slash = output.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::size_t dot = output.rfind('.');
    // A leading dot starts a hidden name, not an extension.
    if (dot == std::string::npos || dot <= nameStart)
        dot = output.size();
    std::string digits = std::to_string(number);
    // Four digits keep the files in order when sorted by name up to 9999; 12345 is left as it is.
    // The test also keeps the unsigned subtraction from wrapping round for longer numbers.
    if (digits.size() < 4)
        digits.insert(0, 4 - digits.size(), '0');
    // With "pic/a.png" and 12, the dot is at 5 and the result is "pic/a-0012.png". Without an
    // extension the last part is empty.
    return output.substr(0, dot) + "-" + digits + output.substr(dot);
}

bool IsDevicePath(const std::string &port)
{
    // Only the form is judged, not whether the device exists; that shows when it is opened. A bare
    // "ttyUSB0" has no slash and is no path here.
    return port.find('/') != std::string::npos;
}

CaptureOptions ParseCaptureOptions(std::span<const std::string> arguments)
{
    const CommandLine line = ParseCommandLine(arguments, Known);
    CaptureOptions options;
    // These two remember that an option was given, which the stored values can't tell for the
    // delay, as it has a default.
    bool haveOutput = false;
    bool haveDelay = false;
    for (const GivenOption &option : line.options) {
        // Help and version return at once, so later options, stray operands and a missing output
        // file don't matter. A bad value before them still throws: "--port=x --help" is a usage
        // error.
        if (option.longName == "help") {
            options.action = CaptureOptions::Action::Help;
            return options;
        }
        if (option.longName == "version") {
            options.action = CaptureOptions::Action::Version;
            return options;
        }
        if (option.longName == "mono") {
            options.kind = ScreenKind::TwoLevel;
        } else if (option.longName == "port") {
            if (PortNumber(option.value) == 0 && !IsDevicePath(option.value))
                throw UsageError("invalid port '" + option.value
                                 + "': give com1 to com4 or a device such as /dev/ttyUSB0");
            options.port = option.value;
        } else if (option.longName == "output") {
            // The main program takes an empty output for no file wanted, so an empty name must not
            // get through.
            if (option.value.empty())
                throw UsageError("the output file's name is empty");
            options.output = option.value;
            haveOutput = true;
        } else if (option.longName == "scale") {
            const auto scale = WholeNumber(option.value, MinPictureScale, MaxPictureScale);
            // The limits are written out in this message and in the help; they go with
            // MinPictureScale and MaxPictureScale.
            if (!scale)
                throw UsageError("invalid scale '" + option.value + "': give a whole number from 1 to 16");
            options.scale = *scale;
        } else if (option.longName == "count") {
            // 0 is a valid count, so success is judged by whether there is a value, not by the
            // value itself.
            const auto count = WholeNumber(option.value, 0, MaxCount);
            if (!count)
                throw UsageError("invalid count '" + option.value
                                 + "': give a number of screens from 1 to 1000000, or 0 for until stopped");
            options.count = *count;
        } else if (option.longName == "delay") {
            const auto delay = FrameSeconds(option.value);
            if (!delay)
                throw UsageError("invalid delay '" + option.value + "': give seconds from 0.02 to 655.35");
            options.frameSeconds = *delay;
            haveDelay = true;
        } else if (option.longName == "serve") {
            options.serve = ParseLiveViewAddress(option.value);
            if (!options.serve)
                throw UsageError("invalid address '" + option.value
                                 + "': give a port from 0 to 65535, or an IPv4 address and a port as 0.0.0.0:8080");
        } else if (option.longName == "timeout") {
            const auto timeout = seconds(option.value);
            if (!timeout)
                throw UsageError("invalid time-out '" + option.value
                                 + "': give a number of seconds above 0, at most 1000000");
            options.timeoutSeconds = timeout;
        }
    }
    // Checked after the loop, so that --help with a stray operand still shows the help.
    if (!line.operands.empty())
        throw UsageError("extra operand '" + line.operands.front() + "'");
    // Serving receives until stopped, as --count=0 does.
    if (options.serve && !options.count)
        options.count = 0;
    // Without a file only serving makes sense, and a delay has no animation to act on. The format
    // keeps its default, since there is no name to take it from.
    if (!haveOutput) {
        if (!options.serve)
            throw UsageError("missing output file: give -o FILE");
        if (haveDelay)
            throw UsageError("--delay is for an animation: give --count and -o NAME.gif");
        return options;
    }
    // BMP is the answer for a name without an extension; an extension that isn't known gives no
    // format.
    const std::optional<PictureFormat> format = PictureFormatForName(options.output, PictureFormat::Bmp);
    if (!format)
        throw UsageError("unknown picture type '" + options.output
                         + "': give a name ending in .bmp, .png or .gif, or no extension for BMP");
    options.format = *format;
    // This has to follow both the format and the count set for --serve: "--serve=8080 --delay=2 -o
    // a.gif" is accepted, while "--delay=2 -o a.gif" lacks a count and is refused.
    if (haveDelay && !Animates(options))
        throw UsageError("--delay is for an animation: give --count and -o NAME.gif");
    return options;
}

std::string CaptureHelp()
{
    // The raw string goes out exactly as it stands, line breaks and indents included. Its limits
    // and defaults are plain text that nothing checks against the code, so a changed option has to
    // be changed here by hand.
    return R"(Usage: corvane-capture [OPTION]... -o FILE
  or:  corvane-capture --serve=[ADDRESS:]PORT [OPTION]... [-o FILE]
Wait for one screen from the calculator on the serial port and write it as a
picture: BMP (131 x 64, as Corvane's window writes) when FILE ends in .bmp or
has no extension, PNG or GIF when it ends in .png or .gif; any other extension
is refused. The calculator sends its screen by itself; start this first, then
send.

  -o, --output=FILE      the picture to write; an existing file is replaced
                           once the new one is whole
  -m, --mono             receive a two-level (black and white) screen; without
                           it, a four-level gray screen
  -p, --port=PORT        com1 to com4, as in the window's IOCOM menu (default
                           com2), or a device such as /dev/ttyUSB0
  -n, --count=N          receive N screens on the one open port, sent back to
                           back or apart, each written as it comes in as
                           FILE's name with -0001, -0002... before its
                           extension; 0: until stopped or the time-out
      --scale=N          enlarge the picture N times (1 to 16) by whole pixels
      --delay=SECONDS    with --count and a FILE ending in .gif, the screens
                           make one animation in FILE, each shown SECONDS
                           (0.02 to 655.35; default 1)
      --serve=[ADDRESS:]PORT
                         receive screens until stopped, as --count=0, and
                           serve them live to web browsers at ADDRESS (an
                           IPv4 address, default 127.0.0.1: this computer
                           only; 0.0.0.0: every network) and PORT (0: any
                           free one); the first line on standard error is
                           'live view: URL'; -o keeps the screens as well
  -t, --timeout=SECONDS  give up after SECONDS, at most 1000000, from the start
                           of the whole run (default: wait until interrupted)
  -h, --help             display this help and exit
      --version          output version information and exit

comN is the link ~/.config/corvane/ports/comN when there is one, else
/dev/ttyS0 to /dev/ttyS3. Opening a serial port needs membership of the group
'dialout'. Ctrl+C stops the wait: the port is closed and nothing more is
written; so do SIGTERM, SIGHUP, SIGQUIT, SIGPIPE and the other signals that
would end the tool, unless they were ignored when it started. With --count,
the screens written before stay.

Exit status:
 0  if a complete screen was received and written (with --count=N, N of
    them; with --count=0, at least one before the stop or the time-out),
 1  otherwise (the port can't be opened, time-out, port gone, interrupted,
    a picture can't be written),
 2  if the command line is wrong.

Examples:
  corvane-capture -o screen.bmp
  corvane-capture --mono --port /dev/ttyUSB0 --scale 4 --timeout 60 -o wb.png
  corvane-capture --count=0 --scale 2 -o lesson.png
  corvane-capture --serve=0.0.0.0:8080 -o lesson.gif
)";
}
