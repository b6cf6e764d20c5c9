#pragma once

#include "picture_file.h"
#include "screen_file_conversion.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Files;
class PngEncoder;

// How a batch of screen files is converted.
struct BatchSettings
{
    ScreenFileKind kind = ScreenFileKind::Gray;
    PictureFormat format = PictureFormat::Bmp;
    int scale = 1;
    std::string outputDir; // empty: each picture beside its source
};

// "BMP" or "PNG", as the messages name the kind of file.
std::string FormatName(PictureFormat format);

// BitmapFileName(source), with ".PNG" in place of ".BMP" for PNG, and in the
// output folder when there is one.
std::string PictureFileName(const std::string &source, const BatchSettings &settings);

// Reads the screen file, draws it into a picture of its own and writes that
// to `output`, as the window's conversion commands do. Throws CommandError
// (EInOutError for the source) and writes nothing on failure.
// The bytes ConvertScreenFileTo writes, with its errors before the write.
std::vector<std::uint8_t> ScreenFilePicture(const std::string &source, const std::string &output,
                                            const BatchSettings &settings, Files &files, PngEncoder &png);

void ConvertScreenFileTo(const std::string &source, const std::string &output, const BatchSettings &settings,
                         Files &files, PngEncoder &png);

struct BatchReport
{
    // A source that failed, its index among the sources and the message
    // without the final full stop. Called on the calling thread, in the order
    // of the sources, as soon as that file and every one before it is done.
    std::function<void(std::size_t index, const std::string &message)> failed;
    // How many of the sources are done. Called on the calling thread at least
    // at the end, and meanwhile no more often than every tenth of a second.
    std::function<void(std::size_t done, std::size_t total)> progress;
};

struct BatchResult
{
    std::size_t failed = 0;
    std::size_t skipped = 0; // not started because a stop was asked for
};

// Converts every source on its own, `jobs` at a time (0: one per core); one
// failure stops nothing else. The pictures of more than one source are written
// through one WriteBatch of `files`, committed whenever it is full and at the
// end, so that they are flushed to the disk together, not one by one; a source
// is reported once its picture has its name. Two sources whose pictures would have the same
// name make the later one fail before it is read. Once *stop is set no new
// file is started, and the files under way are finished. `files` and `png`
// must be safe to use from several threads when jobs isn't 1. When stopped,
// the pictures already written are committed before it returns.
BatchResult ConvertBatch(const std::vector<std::string> &sources, const BatchSettings &settings, unsigned jobs,
                         Files &files, PngEncoder &png, const BatchReport &report,
                         const std::atomic<bool> *stop = nullptr);
