// SPDX-License-Identifier: MIT
// The cheapest ways of writing the same BMP bytes to many names, as floors for
// corvane-convert's batch, run by tools/bench_convert/bench_batch:
//   batch_floor safe NAME...   each file to a new file beside its name, its
//                              write-out started without waiting, one syncfs,
//                              then the renames: what a crash can't break
//   batch_floor replace NAME...  each file to a new file beside its name, then
//                              at once renamed, with no flush: the floor of a
//                              safe replacement where nothing needs flushing
//                              (a file system in memory)
//   batch_floor plain NAME...  open, truncate, write, close: what a crash or a
//                              full disk may leave half-written
// Both run on one thread per processor and print nothing; the exit status
// tells whether every file was written.
#include "image_bitmap.h"
#include "picture_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs body(i) for every i below count, one thread per processor.
template <typename Body>
void inParallel(std::size_t count, Body body)
{
    std::atomic<std::size_t> next{0};
    std::vector<std::jthread> threads;
    for (unsigned t = 0; t < std::max(1U, std::thread::hardware_concurrency()); ++t)
        threads.emplace_back([&] {
            for (std::size_t i = next++; i < count; i = next++)
                body(i);
        });
}

bool writeAll(int descriptor, const std::vector<std::uint8_t> &bytes)
{
    return ::write(descriptor, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

} // namespace

int main(int argc, char **argv)
{
    const std::string mode = argc >= 3 ? argv[1] : "";
    if (mode != "safe" && mode != "replace" && mode != "plain") {
        std::fprintf(stderr, "usage: %s safe|replace|plain NAME...\n", argv[0]);
        return 2;
    }
    const std::vector<std::string> names(argv + 2, argv + argc);
    const std::vector<std::uint8_t> bytes = EncodeBmp(ImageBitmap());
    std::atomic<bool> failed{false};

    if (mode == "replace") {
        inParallel(names.size(), [&](std::size_t i) {
            const std::string temporary = names[i] + ".floor";
            const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (descriptor < 0 || !writeAll(descriptor, bytes) || ::close(descriptor) != 0
                || ::rename(temporary.c_str(), names[i].c_str()) != 0)
                failed = true;
        });
        return failed ? 1 : 0;
    }
    if (mode == "plain") {
        inParallel(names.size(), [&](std::size_t i) {
            const int descriptor = ::open(names[i].c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            if (descriptor < 0 || !writeAll(descriptor, bytes) || ::close(descriptor) != 0)
                failed = true;
        });
        return failed ? 1 : 0;
    }

    std::vector<int> descriptors(names.size(), -1);
    std::vector<std::string> temporaries(names.size());
    inParallel(names.size(), [&](std::size_t i) {
        temporaries[i] = names[i] + ".floor";
        descriptors[i] = ::open(temporaries[i].c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptors[i] < 0 || !writeAll(descriptors[i], bytes)
            || ::sync_file_range(descriptors[i], 0, 0, SYNC_FILE_RANGE_WRITE) != 0)
            failed = true;
    });
    if (failed || descriptors.empty() || ::syncfs(descriptors[0]) != 0)
        return 1;
    inParallel(names.size(), [&](std::size_t i) {
        if (::close(descriptors[i]) != 0 || ::rename(temporaries[i].c_str(), names[i].c_str()) != 0)
            failed = true;
    });
    return failed ? 1 : 0;
}
