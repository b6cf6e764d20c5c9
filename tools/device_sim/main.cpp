// SPDX-License-Identifier: MIT
// corvane-sim: plays the calculator at the far end of a serial line. It sends
// a screen, unasked, as the device does: band records of 135 bytes.
#include "device_line.h"
#include "lesson.h"
#include "screen.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Turns the command line into the band records of a screen, then either writes that screen to a
// file or sends it down a pseudo-terminal or serial device. Options are parsed and checked before
// anything is opened, and run prepares the records once, opens the line and repeats sendings until
// the count is reached or a stop is asked for. The flag below links the signal handler to the
// rest: the handler sets it, and the sending loops, the pauses and the line's own waits look at
// it. A sending cut short by a new open starts over at its first screen.
std::atomic<bool> stopRequested{false};

// Runs in signal context, where streams and memory allocation are off limits, so it sets the flag
// and leaves closing the line and removing the link to run.
void requestStop(int)
{
    stopRequested = true;
}

// Printed to standard output for --help and to standard error after a usage error. The defaults it
// quotes are set in Options and Pacing, so they have to be changed together.
const char Usage[] = R"(usage: corvane-sim [options]

The screen (one of; default --pattern sample):
  --file PATH          a screen file: 2194 bytes four-level, 1106 bytes two-level
  --pattern NAME       a generated screen: sample, levels, checker (two-level),
                       random, random-mono (with --seed), lesson-1 to lesson-7
The line (one of; default --pty):
  --pty                a new pseudo-terminal; its path is printed on a line of its own
  --device PATH        a serial device, set to 9600 8N1, raw, no flow control
  --link PATH          also make PATH a symbolic link to the line (a link there is replaced)
Sending:
  --when open|now      start when a program opens the port (the default with --pty;
                       the pseudo-terminal reports it) or at once (the default with --device)
  --times N            send the screen N times, each on its own open (0: every
                       open until stopped; default 1)
  --interval MS        with --when now, the pause between sendings (default 1000)
  --records N          send N records: fewer than the screen has, or more (the
                       screen again from its first record)
  --fill BYTE          the value of the unexamined bytes 0, 1, 133, 134 of every
                       record (default: values that change from record to record)
  --more-bytes N       send N bytes more after the records, as the records would
                       go on: more than a capture takes
  --screens N          on each open (or each sending with --when now), send the
                       screen N times, --pause apart (default 1)
  --pause MS           the silence between those screens (default 1000; 0: back to back)
  --vary               each of those screens another: screen n (from 0) is the
                       pattern drawn from seed + n (random patterns only)
  --lesson             after the screen, while the port stays open, play a short
                       lesson (a menu, a function typed in, its graph drawn,
                       traced and tabled: the patterns lesson-1 to lesson-7), a
                       screen every --pause, round and round; each open starts
                       again from the screen, as a person at the device would
  --start-at N         leave out the first N bytes of the first of them, as if the
                       port had been opened in the middle of a screen
  --drop-byte N        leave out byte N (from 0) of the first of them, as a line
                       that loses a byte
  --extra-byte N       put a byte more before byte N (from 0) of the first of
                       them, as a line that picks up a spurious byte: the
                       screen is whole a byte early, garbled from byte N on
  --flat-out           as fast as the line takes it (default: paced at 9600 bit/s)
  --bits-per-second N  paced at N bit/s instead, ten bits a byte
  --chunks MIN-MAX     write random pieces of MIN to MAX bytes
  --seed N             for --chunks and the random patterns (default 1)
  --end-with-parent    stop, removing the --link, when the program that started
                       this one ends, however it ends
  --hang-up            close the line right after the last sending (default: keep
                       it open until stopped with Ctrl+C or SIGTERM)
Without a line:
  --write-file PATH    write the screen as a screen file and exit
  --write-picture PATH WIDTHxHEIGHT
                       write the screen's picture, stretched nearest-neighbour, as PPM and exit
                       With --start-at, --drop-byte or --extra-byte, both write the
                       screen that a capture makes of the first damaged screen's records.
)";

struct Options
{
    // When set, it takes the place of pattern, whatever the order on the command line.
    std::optional<std::string> file;
    std::string pattern = "sample";
    // Empty means a new pseudo-terminal.
    std::optional<std::string> device;
    std::optional<std::string> link;
    // Empty until --when is given, so that run can choose the default by the kind of line it has
    // opened.
    std::optional<bool> whenOpen;
    int times = 1;
    int intervalMilliseconds = 1000;
    // Applied alike to the screen, its varied successors and the lesson's screens.
    sim::RecordOptions records;
    int screens = 1;
    int pauseMilliseconds = 1000;
    bool vary = false;
    bool lesson = false;
    // Touches the first screen of each sending; those after it go out whole.
    sim::Damage damage;
    // Its seed serves twice: for the chunk sizes and for the random patterns.
    sim::Pacing pacing;
    bool hangUp = false;
    bool endWithParent = false;
    std::optional<std::string> writeFile;
    std::optional<std::string> writePicture;
    int pictureWidth = 0;
    int pictureHeight = 0;
};

// Exits without unwinding the stack, which leaves nothing behind because it is called while
// options are parsed, before a line or link exists. Being noreturn, it lets callers go on as if
// the value were good.
[[noreturn]] void usageError(const std::string &message)
{
    std::cerr << "corvane-sim: " << message << "\n\n" << Usage;
    std::exit(2);
}

int number(const std::string &text, const std::string &option, int low, int high)
{
    std::size_t end = 0;
    long value = 0;
    try {
        // Base 0 takes the prefixes of C: 0xff is 255, and 010 is 8, not 10. Text without digits,
        // or a value too big for long, throws.
        value = std::stol(text, &end, 0);
    } catch (const std::exception &) {
        usageError(option + " needs a number, not \"" + text + "\"");
    }
    // The end check refuses trailing text, as in "12ms", which stol alone would read as 12. The
    // range is checked while the value is still a long, so the cast below can't cut it.
    if (end != text.size() || value < low || value > high)
        usageError(option + " takes " + std::to_string(low) + " to " + std::to_string(high) + ", not \"" + text + "\"");
    return static_cast<int>(value);
}

std::pair<int, int> pair(const std::string &text, char separator, const std::string &option, int low, int high)
{
    // Splits at the first separator: "4-16" gives 4 and 16, while "-4-16" leaves an empty first
    // number and is refused by number.
    const std::size_t at = text.find(separator);
    if (at == std::string::npos)
        usageError(option + " takes A" + separator + "B, not \"" + text + "\"");
    return {number(text.substr(0, at), option, low, high), number(text.substr(at + 1), option, low, high)};
}

// Options are taken from left to right and a repeated one overwrites the earlier value. Rules
// between options wait until the loop is done, so that their order on the command line doesn't
// matter.
Options parse(int argc, char **argv)
{
    Options options;
    std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        // Steps i on to the value, so the loop doesn't take it for an option. arg was bound before
        // the step and still names the option in error messages.
        const auto value = [&]() -> std::string {
            if (i + 1 >= args.size())
                usageError(arg + " needs a value");
            return args[++i];
        };
        if (arg == "--help" || arg == "-h") {
            std::cout << Usage;
            std::exit(0);
        } else if (arg == "--file") {
            options.file = value();
        } else if (arg == "--pattern") {
            options.pattern = value();
        } else if (arg == "--pty") {
            // Undoes an earlier --device, so the last of the two wins.
            options.device.reset();
        } else if (arg == "--device") {
            options.device = value();
        } else if (arg == "--link") {
            options.link = value();
        } else if (arg == "--when") {
            const std::string when = value();
            if (when != "open" && when != "now")
                usageError("--when takes open or now");
            options.whenOpen = when == "open";
        } else if (arg == "--times") {
            options.times = number(value(), arg, 0, 1'000'000);
        } else if (arg == "--interval") {
            options.intervalMilliseconds = number(value(), arg, 0, 3'600'000);
        } else if (arg == "--records") {
            options.records.records = number(value(), arg, 0, 10'000);
        } else if (arg == "--fill") {
            options.records.fill = number(value(), arg, 0, 255);
        } else if (arg == "--more-bytes") {
            options.records.moreBytes = number(value(), arg, 0, 10'000'000);
        } else if (arg == "--screens") {
            options.screens = number(value(), arg, 1, 1'000'000);
        } else if (arg == "--pause") {
            options.pauseMilliseconds = number(value(), arg, 0, 3'600'000);
        } else if (arg == "--vary") {
            options.vary = true;
        } else if (arg == "--lesson") {
            options.lesson = true;
        } else if (arg == "--start-at") {
            options.damage.startAt = static_cast<std::size_t>(number(value(), arg, 0, 10'000'000));
        } else if (arg == "--drop-byte") {
            options.damage.dropByte = number(value(), arg, 0, 10'000'000);
        } else if (arg == "--extra-byte") {
            options.damage.extraByte = number(value(), arg, 0, 10'000'000);
        } else if (arg == "--flat-out") {
            // 0 is the mark for unpaced sending, which is why --bits-per-second starts at 1. The
            // last of the two options wins.
            options.pacing.bitsPerSecond = 0;
        } else if (arg == "--bits-per-second") {
            options.pacing.bitsPerSecond = number(value(), arg, 1, 100'000'000);
        } else if (arg == "--chunks") {
            const auto [low, high] = pair(value(), '-', arg, 1, 1'000'000);
            // Without this check the line's send would quietly raise MAX to MIN.
            if (low > high)
                usageError("--chunks takes MIN-MAX with MIN <= MAX");
            options.pacing.minChunk = low;
            options.pacing.maxChunk = high;
        } else if (arg == "--seed") {
            options.pacing.seed = static_cast<unsigned>(number(value(), arg, 0, 2'000'000'000));
        } else if (arg == "--end-with-parent") {
            options.endWithParent = true;
        } else if (arg == "--hang-up") {
            options.hangUp = true;
        } else if (arg == "--write-file") {
            options.writeFile = value();
        } else if (arg == "--write-picture") {
            // Takes two values, the path and then the size; the two calls must stay in this order
            // as each moves on by one argument.
            options.writePicture = value();
            std::tie(options.pictureWidth, options.pictureHeight) = pair(value(), 'x', arg, 1, 20'000);
        } else {
            usageError("unknown option \"" + arg + "\"");
        }
    }
    // rfind at position 0 tests for a prefix, so both random and random-mono pass. Another pattern
    // or a file wouldn't change with the seed.
    if (options.vary && (options.file || options.pattern.rfind("random", 0) != 0))
        usageError("--vary needs a random pattern");
    if (options.lesson && (options.vary || options.screens > 1))
        usageError("--lesson plays screens of its own: not with --vary or --screens");
    // Refuses an explicit --when open; with a device and no --when, run starts at once.
    if (options.device && options.whenOpen.value_or(false))
        usageError("--when open needs --pty: a serial device does not report being opened");
    return options;
}

std::vector<std::uint8_t> readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
    // Stream buffer iterators hand over each byte as it is; formatted reading would skip bytes
    // that look like white space.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string &path, const std::vector<std::uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is still buffered, so a failure at that point, such as a full disk, is
    // seen by the check that follows.
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

// Replaces a link already at path, never anything else.
void makeLink(const std::string &path, const std::string &target)
{
    // lstat looks at the link itself. stat would follow it, and a leftover link whose
    // pseudo-terminal is gone would seem absent, after which symlink would fail because the name
    // is taken.
    struct stat entry = {};
    if (lstat(path.c_str(), &entry) == 0) {
        if (!S_ISLNK(entry.st_mode))
            throw std::runtime_error(path + " exists and is not a link; not replaced");
        ::unlink(path.c_str());
    }
    if (::symlink(target.c_str(), path.c_str()) != 0)
        throw std::runtime_error("cannot make the link " + path + ": " + std::strerror(errno));
}

// False when a stop was asked for meanwhile.
bool stayQuiet(int milliseconds)
{
    // Sleeps in steps of 10 ms so that a stop is noticed soon. It doesn't read the line: an open
    // during the pause is found by the next send, before it writes anything. A pause of 0 returns
    // at once.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!stopRequested && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !stopRequested;
}

int run(const Options &options)
{
    const sim::Screen screen = options.file ? sim::ScreenFromFile(readFile(*options.file))
                                            : sim::Pattern(options.pattern, options.pacing.seed);
    const std::vector<std::uint8_t> bytes = sim::BandRecords(screen, options.records);
    // Kept apart from bytes because later screens of the same sending go out undamaged.
    const std::vector<std::uint8_t> first = sim::Damaged(bytes, options.damage);
    // The records of screen n of a sending, the first as damaged.
    std::vector<std::uint8_t> varied;
    // The explicit return type hands out references instead of copies. varied is one buffer that
    // the next call overwrites, so a result must be used up before another is asked for, as
    // sendScreens does.
    const auto screenBytes = [&](int n) -> const std::vector<std::uint8_t> & {
        if (n == 0)
            return first;
        if (!options.vary)
            return bytes;
        // With --seed 5, screen 1 is drawn from seed 6 and screen 2 from seed 7; screen 0 is the
        // one built above from seed 5.
        varied = sim::BandRecords(sim::Pattern(options.pattern, options.pacing.seed + static_cast<unsigned>(n)),
                                  options.records);
        return varied;
    };
    // Returns before a line is opened, so no path is printed and no link made. If both outputs are
    // asked for, the screen file is the one written.
    if (options.writeFile || options.writePicture) {
        // With damage, the screen is rebuilt from the damaged records, using the plane count of
        // the original.
        const sim::Screen taken = options.damage.any() ? sim::ScreenFromRecords(first, screen.planeCount) : screen;
        if (options.writeFile)
            writeFile(*options.writeFile, sim::ScreenFile(taken));
        else
            writeFile(*options.writePicture, sim::PictureFile(taken, options.pictureWidth, options.pictureHeight));
        return 0;
    }

    std::unique_ptr<sim::DeviceLine> line =
        options.device ? sim::DeviceLine::openDevice(*options.device) : sim::DeviceLine::createPty();
    const bool whenOpen = options.whenOpen.value_or(line->isPty());
    // Made before the path is printed, so a program that waits for that line finds the link in
    // place.
    if (options.link)
        makeLink(*options.link, line->path());
    // endl flushes: through a pipe the path would otherwise sit in the buffer while the waiting
    // program sees nothing. Progress and errors go to standard error, so this is the one line on
    // standard output.
    std::cout << line->path() << std::endl;

    std::vector<std::vector<std::uint8_t>> lesson;
    if (options.lesson) {
        // Built ahead, so that no drawing is done between the screens.
        for (const sim::Screen &step : sim::Lesson())
            lesson.push_back(sim::BandRecords(step, options.records));
    }
    // The screens of one sending: the first damaged as asked, each after a
    // pause; with a lesson, its screens for as long as nobody opens the port
    // anew. A program that closed the port meanwhile drops what it held at
    // its next open, which starts the sending over.
    const auto sendScreens = [&] {
        if (options.lesson) {
            sim::DeviceLine::SendEnd end = line->send(first, options.pacing, stopRequested);
            // Ends on anything but Sent, so a lesson is not counted as a finished sending and goes
            // on until a stop or a failed write, whatever --times says. The index wraps: with
            // seven screens, n = 7 plays the first again.
            for (std::size_t n = 0; end == sim::DeviceLine::SendEnd::Sent; ++n) {
                // Waits on the line itself, unlike stayQuiet, so an open during the pause cuts it
                // short.
                if (line->openedWithin(options.pauseMilliseconds, stopRequested))
                    return sim::DeviceLine::SendEnd::Reopened;
                // openedWithin returns false both when the pause is over and when a stop came; the
                // flag tells them apart.
                if (stopRequested)
                    return sim::DeviceLine::SendEnd::Stopped;
                end = line->send(lesson[n % lesson.size()], options.pacing, stopRequested);
            }
            return end;
        }
        for (int n = 0; n < options.screens; ++n) {
            // The pause stands between screens, so there is none before the first or after the
            // last.
            if (n > 0 && !stayQuiet(options.pauseMilliseconds))
                return sim::DeviceLine::SendEnd::Stopped;
            const sim::DeviceLine::SendEnd end = line->send(screenBytes(n), options.pacing, stopRequested);
            if (end != sim::DeviceLine::SendEnd::Sent)
                return end;
        }
        return sim::DeviceLine::SendEnd::Sent;
    };

    // Counts completed sendings; one that was stopped or started over is not added.
    int sendings = 0;
    while (!stopRequested && (options.times == 0 || sendings < options.times)) {
        if (whenOpen) {
            // Called without a time limit, so false can only mean a stop.
            if (!line->waitForOpen(stopRequested))
                break;
        } else if (sendings > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(options.intervalMilliseconds));
        }
        // An open that cuts in is served from the first record again, at once.
        sim::DeviceLine::SendEnd end = sendScreens();
        // Doesn't go back to waitForOpen: the report of the new open has already been read, and
        // waiting would hold out for yet another open while this program gets nothing.
        while (end == sim::DeviceLine::SendEnd::Reopened) {
            std::cerr << "corvane-sim: opened again, starting over\n";
            end = sendScreens();
        }
        // errno comes from the write inside send, so nothing that might change it should be put
        // between the two.
        if (end == sim::DeviceLine::SendEnd::Failed)
            throw std::runtime_error(std::string("writing to the line failed: ") + std::strerror(errno));
        if (end == sim::DeviceLine::SendEnd::Sent) {
            ++sendings;
            // The first screen is counted by its own size, since damage can change its length:
            // with 1350 bytes a screen, one dropped and three screens, that is 1349 + 2 * 1350 =
            // 4049.
            std::cerr << "corvane-sim: sent "
                      << first.size() + bytes.size() * static_cast<std::size_t>(options.screens - 1) << " bytes\n";
        }
    }
    // The line stays open after the last sending, as closing it would show the program a hang-up.
    if (!options.hangUp) {
        while (!stopRequested)
            pause();
    }
    line->hangUp();
    if (options.link)
        ::unlink(options.link->c_str());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Read before the options are parsed: if the parent ends in the meantime, getppid gives
    // another process and the comparison below notices.
    const pid_t parent = getppid();
    const Options options = parse(argc, argv);
    // A parent that crashes leaves no link behind either: the kernel sends the
    // stop signal when it goes, and one gone already is seen at once.
    if (options.endWithParent && (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent))
        return 0;
    // Zeroed, so sa_flags lacks SA_RESTART: a signal makes a blocking call such as tcdrain return
    // early instead of resuming, and the flag is looked at sooner.
    struct sigaction action
    {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    // Until these are installed a stop signal ends the process outright, which leaves nothing
    // behind as run hasn't made a link yet.
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
    // Failures while opening, linking, reading or sending arrive here as exceptions and give exit
    // status 1; usage errors have already left with 2, and a requested stop returns 0.
    try {
        return run(options);
    } catch (const std::exception &error) {
        std::cerr << "corvane-sim: " << error.what() << '\n';
        return 1;
    }
}
