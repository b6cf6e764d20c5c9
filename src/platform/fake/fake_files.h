// SPDX-License-Identifier: MIT
#pragma once

#include "files.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Files in memory. Failures are set by name; every open, read and write is
// recorded, in order, so that tests can see what happened when.
class FakeFiles : public Files
{
public:
    using Bytes = std::vector<std::uint8_t>;

    std::map<std::string, Bytes> content;
    std::map<std::string, FileFailure> openFailures;
    std::map<std::string, FileFailure> readFailures;
    // A name without an entry here is written successfully.
    std::map<std::string, WriteOutcome> writeOutcomes;
    // Used only together with a failing entry in writeOutcomes; an entry here alone makes no write
    // fail.
    std::map<std::string, FileFailure> writeFailures;    // the cause of a write that fails
    // Followed for one step, and by writes only: openExisting looks in content under the very name
    // it is given.
    std::map<std::string, std::string> writeTargets;     // where a symbolic link's writes land
    // Either order of a pair will do, but pairs are not chained: a with b and b with c do not make
    // a and c the same file.
    std::set<std::pair<std::string, std::string>> links; // pairs of names for one file
    std::map<std::string, FileIdentity> identities;      // of names that lead to a file or folder
    std::set<std::string> openedReadOnly;
    std::vector<std::string> log; // "open NAME", "read NAME", "close NAME", "write NAME"
    // Goes up and down with the life of each File, so it is back at 0 once all are destroyed.
    int openNow = 0;

    OpenedFile openExisting(const std::string &name, OpenAccess access) override
    {
        // Logged before the outcome is known, so failed opens appear too.
        log.push_back("open " + name);
        if (access == OpenAccess::ReadOnly)
            openedReadOnly.insert(name);
        // Comes before the look into content, so a set failure wins whether or not the file
        // exists.
        if (const auto found = openFailures.find(name); found != openFailures.end())
            return {nullptr, found->second};
        if (!content.contains(name))
            return {nullptr, {ENOENT}};
        // The File refers back to this object for its bytes and the log, so it must not outlive
        // it.
        return {std::make_unique<File>(*this, name), {}};
    }

    WriteResult writeWhole(const std::string &name, std::span<const std::uint8_t> bytes) override
    {
        log.push_back("write " + name);
        // The outcome is looked up under the name asked for, not under the link's target. On
        // failure content stays as it was.
        const WriteResult result = writeResult(name);
        if (result.written())
            content[writeTarget(name).path].assign(bytes.begin(), bytes.end());
        return result;
    }

    WriteResult canCreate(const std::string &name) override
    {
        const WriteResult result = writeResult(name);
        // Only CannotCreate is reported here; any other failure set for the name shows up first in
        // writeWhole. This check leaves no log entry.
        return result.outcome == WriteOutcome::CannotCreate ? result : WriteResult{};
    }

    WriteTarget writeTarget(const std::string &name) override
    {
        const auto found = writeTargets.find(name);
        const std::string path = found == writeTargets.end() ? name : found->second;
        // The identity is that of the target, not of the link's own name.
        return {path, identity(path)};
    }

    bool sameFile(const std::string &first, const std::string &second) override
    {
        return first == second || links.contains({first, second}) || links.contains({second, first});
    }

    std::optional<FileIdentity> identity(const std::string &name) override
    {
        const auto found = identities.find(name);
        return found == identities.end() ? std::nullopt : std::optional(found->second);
    }

private:
    WriteResult writeResult(const std::string &name) const
    {
        const auto outcome = writeOutcomes.find(name);
        if (outcome == writeOutcomes.end() || outcome->second == WriteOutcome::Written)
            return {};
        const auto failure = writeFailures.find(name);
        return {outcome->second, failure == writeFailures.end() ? FileFailure{} : failure->second};
    }

    class File : public RecordFile
    {
    public:
        File(FakeFiles &files, std::string name)
            : m_files(files)
            , m_name(std::move(name))
        {
            ++m_files.openNow;
        }
        ~File() override
        {
            --m_files.openNow;
            m_files.log.push_back("close " + m_name);
        }
        // A copy would lower openNow a second time when destroyed, without having raised it.
        File(const File &) = delete;
        File &operator=(const File &) = delete;

        ReadResult read(std::span<std::uint8_t> into) override
        {
            m_files.log.push_back("read " + m_name);
            // A failing read leaves the position where it was, so clearing the entry lets reading
            // go on from there.
            if (const auto found = m_files.readFailures.find(m_name); found != m_files.readFailures.end())
                return {0, found->second};
            // Looked up anew on each read, so bytes written under this name after the open are
            // seen. at() throws if the entry has been removed meanwhile.
            const Bytes &bytes = m_files.content.at(m_name);
            // Ten bytes read through a span of four come as 4, 4, 2 and then 0, which is the end
            // of the file and carries no failure.
            const std::size_t count = std::min(into.size(), bytes.size() - std::min(bytes.size(), m_position));
            std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(m_position), count, into.begin());
            m_position += count;
            return {count, {}};
        }

    private:
        FakeFiles &m_files;
        std::string m_name;
        std::size_t m_position = 0;
    };
};
