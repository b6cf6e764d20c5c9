// SPDX-License-Identifier: MIT
#pragma once

#include "fake_files.h"
#include "screen_file.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// FakeFiles behind a lock, for conversions on several threads.
class LockedFiles : public Files
{
public:
    // Public so that a test can reach it directly; such access bypasses m_mutex, so it must not
    // overlap with calls from other threads.
    FakeFiles files;

    OpenedFile openExisting(const std::string &name, OpenAccess access) override
    {
        const std::lock_guard lock(m_mutex);
        OpenedFile opened = files.openExisting(name, access);
        if (!opened.file)
            return opened;
        // Declared after the lock, so it is destroyed, and the fake file released, before the
        // mutex is unlocked.
        const std::unique_ptr<RecordFile> file = std::move(opened.file);
        // Read it whole here, under the lock; the caller reads the copy.
        auto copy = std::make_unique<Copy>();
        // The copy holds at most one gray record; bytes of a longer file past that are dropped.
        copy->bytes.resize(GrayRecordBytes);
        const ReadResult got = file->read(copy->bytes);
        // Cut to what was read: a 100-byte file leaves 100 bytes, so the caller's read also comes
        // up short.
        copy->bytes.resize(got.count);
        copy->failure = got.failure;
        return {std::move(copy), {}};
    }
    WriteResult writeWhole(const std::string &name, std::span<const std::uint8_t> bytes) override
    {
        const std::lock_guard lock(m_mutex);
        return files.writeWhole(name, bytes);
    }
    WriteTarget writeTarget(const std::string &name) override
    {
        const std::lock_guard lock(m_mutex);
        return files.writeTarget(name);
    }
    bool sameFile(const std::string &first, const std::string &second) override
    {
        const std::lock_guard lock(m_mutex);
        return files.sameFile(first, second);
    }
    WriteResult canCreate(const std::string &name) override
    {
        const std::lock_guard lock(m_mutex);
        return files.canCreate(name);
    }
    std::optional<FileIdentity> identity(const std::string &name) override
    {
        const std::lock_guard lock(m_mutex);
        return files.identity(name);
    }

private:
    // Owns its bytes and shares nothing with FakeFiles, so reading it needs no lock.
    struct Copy : RecordFile
    {
        std::vector<std::uint8_t> bytes;
        FileFailure failure;
        ReadResult read(std::span<std::uint8_t> into) override
        {
            // No position is kept: each read starts again at the first byte.
            const std::size_t count = std::min(into.size(), bytes.size());
            std::copy_n(bytes.begin(), count, into.begin());
            return {count, failure};
        }
    };
    // Not recursive: an override that called another one here would lock it twice, so they call
    // only the wrapped files.
    std::mutex m_mutex;
};
