// Runs one file operation of PosixFiles and prints its result, so that tests
// can run it as another user.
//   files_probe open NAME        prints "ERRNO FOLDER-MISSING" (0 0 on success)
//   files_probe write NAME SIZE  prints "written", "cannot-create" or "short-write"
//   files_probe batch FOLDER COUNT  writes S0.BMP... through one batch, prints "written N"
#include "posix_files.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    PosixFiles files;
    if (argc == 3 && std::strcmp(argv[1], "open") == 0) {
        FileFailure failure;
        const auto file = files.openExisting(argv[2], failure);
        std::printf("%d %d\n", failure.error, failure.folderMissing ? 1 : 0);
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "write") == 0) {
        const std::vector<std::uint8_t> bytes(std::stoul(argv[3]), 0x5A);
        const WriteOutcome outcome = files.writeWhole(argv[2], bytes);
        std::puts(outcome == WriteOutcome::Written        ? "written"
                  : outcome == WriteOutcome::CannotCreate ? "cannot-create"
                                                          : "short-write");
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "batch") == 0) {
        const std::vector<std::uint8_t> bytes(25398, 0x5A);
        const std::unique_ptr<WriteBatch> batch = files.newWriteBatch();
        const std::size_t count = std::stoul(argv[3]);
        for (std::size_t i = 0; i < count; ++i)
            if (batch->stage(i, std::string(argv[2]) + "/S" + std::to_string(i) + ".BMP", bytes)
                != WriteOutcome::Written)
                return 1;
        std::size_t written = 0;
        for (const auto &[id, outcome] : batch->commit())
            written += outcome == WriteOutcome::Written ? 1 : 0;
        std::printf("written %zu\n", written);
        return 0;
    }
    std::fprintf(stderr, "usage: %s open NAME | write NAME SIZE | batch FOLDER COUNT\n", argv[0]);
    return 2;
}
