// SPDX-License-Identifier: MIT
#pragma once

#include "files.h"

// Files on the local file system, through POSIX calls, so that every failure
// keeps its errno and every written byte is counted.
class PosixFiles : public Files
{
public:
    OpenedFile openExisting(const std::string &name, OpenAccess access) override;
    WriteResult writeWhole(const std::string &name, std::span<const std::uint8_t> bytes) override;
    bool sameFile(const std::string &first, const std::string &second) override;
    // Each file's write-out started at once, one syncfs per file system at commit.
    std::unique_ptr<WriteBatch> newWriteBatch() override;
    WriteResult canCreate(const std::string &name) override;
    std::optional<FileIdentity> identity(const std::string &name) override;
    WriteTarget writeTarget(const std::string &name) override;
    OpenedFolder openFolder(const std::string &base, const std::vector<std::string> &inside) override;
};
