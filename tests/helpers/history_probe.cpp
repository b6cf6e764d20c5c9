// SPDX-License-Identifier: MIT
// Reads the History in a data folder as the window does at start, and prints
// what it brings back, so that scripts can check it:
//   history_probe DATA-HOME   "skipped N", then one line a screen, oldest first:
//                             "PROCESS PLACE SOURCE PLANES" (the planes in hexadecimal)
// Prints "untrusted" or "cannot-write ERRNO" when the folder is not used.
#include "history_store.h"
#include "posix_files.h"

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fputs("usage: history_probe DATA-HOME\n", stderr);
        return 2;
    }
    PosixFiles files;
    const HistoryOpening opening = HistoryStore::Open(files, argv[1]);
    if (!opening.store) {
        if (opening.trouble->kind == HistoryTrouble::Kind::Untrusted)
            std::puts("untrusted");
        else
            std::printf("cannot-write %d\n", opening.trouble->failure.error);
        return 0;
    }
    const HistoryLoad load = opening.store->load();
    std::printf("skipped %zu\n", load.skipped);
    for (const HistoryEntry &entry : load.entries) {
        std::printf("%u %u %s ", entry.session.process, entry.place, entry.source.c_str());
        for (const std::uint8_t byte : entry.planes)
            std::printf("%02x", byte);
        std::putchar('\n');
    }
    return 0;
}
