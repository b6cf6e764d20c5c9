// SPDX-License-Identifier: MIT
#include "convert_options.h"

#include "command_line.h"
#include "picture_file.h"

#include <array>

namespace {

// ParseConvertOptions compares these long names as strings, so a name changed here must change
// there too: an option without a branch there is accepted and does nothing. The array's size is
// written by hand; a tenth row doesn't compile until it is raised.
const std::array<KnownOption, 9> Known{{
    {"mono", 'm', false},
    {"animate", 'a', true},
    {"delay", 0, true},
    {"png", 0, false},
    {"scale", 0, true},
    {"output-dir", 'd', true},
    {"jobs", 'j', true},
    {"help", 'h', false},
    {"version", 0, false},
}};

// The error message for --jobs spells this limit out, so the two change together.
constexpr int MaxJobs = 1024;

} // namespace

// Works in two passes: the loop stores each option's value in the order given, so the last of a
// repeated option wins, and the checks after it compare options with each other once all are
// known. The first mistake found ends the parse by exception.
ConvertOptions ParseConvertOptions(std::span<const std::string> arguments)
{
    // The whole line is read before any option is acted on, so an unknown option is an error even
    // beside --help.
    const CommandLine line = ParseCommandLine(arguments, Known);
    ConvertOptions options;
    // The default frame time is 1, so the value alone can't tell --delay=1 from no --delay at all.
    bool delayGiven = false;
    for (const GivenOption &option : line.options) {
        // Returns at once, so neither the later values nor the missing operand are checked:
        // "--help --scale=x" shows the help, while "--scale=x --help" fails on the scale. Of
        // --help and --version, the first given wins.
        if (option.longName == "help") {
            options.action = ConvertOptions::Action::Help;
            return options;
        }
        if (option.longName == "version") {
            options.action = ConvertOptions::Action::Version;
            return options;
        }
        if (option.longName == "mono") {
            options.settings.kind = ScreenKind::TwoLevel;
        } else if (option.longName == "png") {
            options.settings.format = PictureFormat::Png;
        } else if (option.longName == "scale") {
            // The range comes from the constants, but the message below and the help text spell
            // out 1 to 16 by hand.
            const auto scale = WholeNumber(option.value, MinPictureScale, MaxPictureScale);
            if (!scale)
                throw UsageError("invalid scale '" + option.value + "': give a whole number from 1 to 16");
            options.settings.scale = *scale;
        } else if (option.longName == "output-dir") {
            // An empty folder in the settings means none was given, so "--output-dir=" with an
            // unset shell variable would otherwise pass unnoticed.
            if (option.value.empty())
                throw UsageError("the output folder's name is empty");
            options.settings.outputDir = option.value;
        } else if (option.longName == "jobs") {
            // The minimum of 1 keeps 0 free to mean that no number was asked for.
            const auto jobs = WholeNumber(option.value, 1, MaxJobs);
            if (!jobs)
                throw UsageError("invalid number of jobs '" + option.value + "': give a whole number from 1 to 1024");
            options.jobs = static_cast<unsigned>(*jobs);
        } else if (option.longName == "animate") {
            // An empty name stands for no animation; accepted, it would turn the run into one
            // picture per file.
            if (option.value.empty())
                throw UsageError("the animation's name is empty");
            if (PictureFormatForName(option.value, PictureFormat::Gif) != PictureFormat::Gif)
                throw UsageError("invalid animation name '" + option.value + "': give a name ending in .gif");
            options.animation = option.value;
        } else if (option.longName == "delay") {
            // A time out of range is refused, not brought to the nearest limit: 0.01 is an error,
            // not 0.02.
            const auto seconds = FrameSeconds(option.value);
            if (!seconds)
                throw UsageError("invalid frame time '" + option.value + "': give seconds from 0.02 to 655.35");
            options.frameSeconds = *seconds;
            delayGiven = true;
        }
    }
    // Checked after the loop because options come in any order: --png before or after --animate is
    // refused alike.
    if (!options.animation.empty() && options.settings.format == PictureFormat::Png)
        throw UsageError("--animate writes one GIF: it can't be given with --png");
    // The animation is written under its own name, which can hold a folder, and the run that makes
    // it never looks at the output folder.
    if (!options.animation.empty() && !options.settings.outputDir.empty())
        throw UsageError("--animate writes one GIF: it can't be given with --output-dir");
    if (options.animation.empty() && delayGiven)
        throw UsageError("--delay is the frame time of --animate: give --animate=FILE.gif");
    // Comes last, so a wrong combination of options is reported ahead of missing files.
    if (line.operands.empty())
        throw UsageError("missing file operand");
    // The order is kept: it is the order of the animation's frames, and failures are reported by
    // index into this list.
    options.files = line.operands;
    return options;
}

std::string ConvertHelp()
{
    // Printed exactly as it stands. The ranges and the default frame time are repeated here by
    // hand and must follow the parser.
    return R"(Usage: corvane-convert [OPTION]... FILE...
Convert the calculator's screen files (*.GRB) to pictures, as Corvane's
"Convert gray file" and "convert wb file" commands do: each FILE is written as
a 131 x 64 BMP picture beside it, its extension replaced by .BMP.

  -m, --mono            read two-level (black and white) screen files of 1106
                          bytes; without it, four-level gray files of 2194 bytes
      --png             write PNG pictures (.PNG) instead of BMP
      --scale=N         enlarge the picture N times (1 to 16) by whole pixels
  -d, --output-dir=DIR  write the pictures into DIR instead of beside each FILE
  -j, --jobs=N          convert N files at a time (most: one per processor;
                          default: the same, but 7 at scale 1, where
                          more only wait for the folder; fewer at large
                          scales, so that the pictures under way never hold
                          more than 256 MB)
  -a, --animate=GIF     make one animated GIF of all the FILEs instead, a
                          frame each in the order given, looping for ever;
                          not with --png or --output-dir
      --delay=SECONDS   show each frame of --animate that long, 0.02 to
                          655.35 (default 1)
  -h, --help            display this help and exit
      --version         output version information and exit

An existing picture of the same name is replaced once the new one is whole. A
file that is read is never written; a FILE named but refused is not read: one
whose picture would be itself or another FILE, or whose picture an earlier
FILE already writes (however its folder is spelt). Sources are only read, so
files on read-only media convert; devices and pipes are refused. A failing
FILE is reported and the others are still converted. Errors are in French, as
in the window: "FILE: Fichier non trouvé."; names that need it are quoted as
the shell would read them back.

A signal that ends the tool (Ctrl+C, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE...)
lets the files under way finish, starts no other and leaves nothing partial;
the tool then ends by that signal. With --animate it reads no other FILE and
writes the animation of those read (none if none was). One ignored when the
tool started (nohup) stays ignored.

Exit status:
 0  if every FILE was converted,
 1  if any FILE could not be converted,
 2  if the command line is wrong,
 128+N  if signal N stopped it.

Examples:
  corvane-convert *.GRB               SCREEN.GRB -> SCREEN.BMP, and so on
  corvane-convert --mono --png --scale=4 -d pictures wb/*.grb
  corvane-convert --animate=session.gif --delay=0.5 --scale=3 s*.GRB
)";
}
