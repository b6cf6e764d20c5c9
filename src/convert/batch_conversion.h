// SPDX-License-Identifier: MIT
#pragma once

#include "batch_plan.h"
#include "batch_report.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Files;

// Reads the screen file (read-only: nothing needs to write it) and draws it
// into a picture of its own, as the window's conversion commands do: the bytes
// of its picture file. Throws CommandError (EInOutError for the source).
std::vector<std::uint8_t> ScreenFilePicture(const std::string &source, const BatchSettings &settings, Files &files);

// What the pictures of the files under way may hold in memory together.
inline constexpr std::size_t BatchMemoryBytes = std::size_t{256} << 20;

// The most memory one conversion holds at once: the enlarged picture and its file.
std::size_t ConversionBytes(const BatchSettings &settings);

// What a job's thread takes of the address space beyond its conversion: its
// stack (8 MB by default), the memory allocator's arena of its own (64 MB
// reserved) and the deflate state that PNG keeps on each thread (under 1 MB).
inline constexpr std::size_t ThreadAddressBytes = std::size_t{73} << 20;

// A job holds the screen file it reads and the picture file it writes.
inline constexpr std::size_t DescriptorsPerJob = 2;

// What the process may still take before a limit of the system stops it.
struct BatchRoom
{
    std::size_t addressBytes = SIZE_MAX; // of address space (RLIMIT_AS)
    std::size_t descriptors = SIZE_MAX;  // file descriptors (RLIMIT_NOFILE)
};

// The most jobs that pay for a picture at scale 1, which costs less CPU than
// making its file and renaming it: the folder's lock is the limit there, and
// jobs beyond it spin on that lock. Measured with tools/bench_convert/bench_batch
// (JOBS="1 4 5 6 7 8 15") on 2000 files on 15 processors: in memory 7 jobs were
// as fast as 15 at 1.4 times one job's CPU time (15: 2.4 times; 8: 1.5 to 1.7;
// 6 and fewer slower); on ext4 8 were as fast as 15, and 4 a tenth slower. A
// PNG at 1x, whose small file pays for its coding, is the same. Larger
// pictures spend their time encoding, and every processor pays there.
inline constexpr unsigned LightBatchJobs = 7;

// How many files to convert at a time: as asked (0: one per processor, up to
// LightBatchJobs at scale 1), but no more than there are processors,
// than BatchMemoryBytes holds, nor than the room left holds, and at least one.
unsigned BatchJobs(unsigned asked, unsigned processors, const BatchSettings &settings, const BatchRoom &room = {});

struct BatchResult
{
    std::size_t failed = 0;
    std::size_t skipped = 0; // not started because a stop was asked for
};

// Converts every source of the plan on its own, `jobs` at a time (0: as
// BatchJobs chooses for this machine), or on fewer threads when the system makes no more; one failure
// stops nothing else. The pictures of more than one source are written through
// one WriteBatch of `files`, committed whenever it is full and once all are
// written, so that they are flushed to the disk together, not one by one; a
// source is done once its picture has its name. Once *stop is set no new file
// is started, and the files under way are finished and take their names.
// `files` must be safe to use from several threads when jobs isn't 1.
BatchResult ConvertBatch(const std::vector<std::string> &sources, const BatchSettings &settings, unsigned jobs,
                         Files &files, const BatchReport &report, const std::atomic<bool> *stop = nullptr);
