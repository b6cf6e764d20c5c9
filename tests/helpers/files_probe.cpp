// SPDX-License-Identifier: MIT
// Runs one file operation of PosixFiles and prints its result, so that tests
// can run it as another user.
//   files_probe open NAME        prints "ERRNO FOLDER-MISSING" (0 0 on success), opening for reading and writing
//   files_probe read NAME        the same, opening for reading only
//   files_probe write NAME SIZE  prints "written", "cannot-create" or "short-write"
//   files_probe can-create NAME  prints "yes" or "no"
#include "posix_files.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    PosixFiles files;
    if (argc == 3 && (std::strcmp(argv[1], "open") == 0 || std::strcmp(argv[1], "read") == 0)) {
        const OpenAccess access = std::strcmp(argv[1], "read") == 0 ? OpenAccess::ReadOnly : OpenAccess::ReadWrite;
        const OpenedFile opened = files.openExisting(argv[2], access);
        std::printf("%d %d\n", opened.failure.error, opened.failure.folderMissing ? 1 : 0);
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "write") == 0) {
        const std::vector<std::uint8_t> bytes(std::stoul(argv[3]), 0x5A);
        const WriteOutcome outcome = files.writeWhole(argv[2], bytes).outcome;
        std::puts(outcome == WriteOutcome::Written        ? "written"
                  : outcome == WriteOutcome::CannotCreate ? "cannot-create"
                                                          : "short-write");
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "can-create") == 0) {
        std::puts(files.canCreate(argv[2]).written() ? "yes" : "no");
        return 0;
    }
    std::fprintf(stderr, "usage: %s open NAME | read NAME | write NAME SIZE | can-create NAME\n", argv[0]);
    return 2;
}
