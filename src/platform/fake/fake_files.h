// SPDX-License-Identifier: MIT
#pragma once

#include "files.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

// A folder in memory, shared between the FakeFiles that holds it and every
// Folder opened on it. Each entry is a file, or a link, folder or pipe that is
// no file of its own; a write fails while `writeFailure` is set.
struct FakeFolderState
{
    // Kind decides what a Folder's read gives: a File its bytes, a Link ELOOP, a Folder or a Pipe
    // `notAFile`. remove refuses only a Folder.
    enum class Kind { File, Link, Folder, Pipe };
    struct Entry
    {
        std::vector<std::uint8_t> bytes;
        Kind kind = Kind::File;
        // Handed back with the bytes by a read of a File; a write to the name resets it to the
        // default.
        FolderStatus status;
    };

    std::mutex mutex; // held by each call of a Folder
    std::map<std::string, Entry> entries;
    FolderStatus status;
    // Only write looks at it: flush, rename and remove still work while it is set.
    std::optional<WriteResult> writeFailure;
    std::vector<std::string> log; // "write NAME", "flush NAME", "rename FROM TO", "remove NAME"
};

// Files in memory. Failures are set by name; every open, read and write is
// recorded, in order, so that tests can see what happened when.
class FakeFiles : public Files
{
public:
    using Bytes = std::vector<std::uint8_t>;

    // Keyed by the exact name given: openExisting doesn't follow `writeTargets`, so a link that is
    // to be read needs bytes under its own name.
    std::map<std::string, Bytes> content;
    std::map<std::string, FileFailure> openFailures;
    std::map<std::string, FileFailure> readFailures;
    std::map<std::string, WriteOutcome> writeOutcomes;
    // Takes effect only where `writeOutcomes` holds an outcome other than Written for the same
    // name.
    std::map<std::string, FileFailure> writeFailures;    // the cause of a write that fails
    std::map<std::string, std::string> writeTargets;     // where a symbolic link's writes land
    std::set<std::pair<std::string, std::string>> links; // pairs of names for one file
    std::map<std::string, FileIdentity> identities;      // of names that lead to a file or folder
    // Filled before the open is tried, so a name whose open failed is here too.
    std::set<std::string> openedReadOnly;
    std::vector<std::string> log; // "open NAME", "read NAME", "close NAME", "write NAME"
    // Counts the File objects alive: back at 0 once every opened file has been destroyed.
    int openNow = 0;

    OpenedFile openExisting(const std::string &name, OpenAccess access) override
    {
        log.push_back("open " + name);
        if (access == OpenAccess::ReadOnly)
            openedReadOnly.insert(name);
        // A set failure comes before the look at `content`, so a test can make a file that exists
        // fail to open.
        if (const auto found = openFailures.find(name); found != openFailures.end())
            return {nullptr, found->second};
        if (!content.contains(name))
            return {nullptr, {ENOENT}};
        // The File keeps a reference to this object, for its bytes, the log and the count, so it
        // must be destroyed before the FakeFiles is.
        return {std::make_unique<File>(*this, name), {}};
    }

    // The outcome is looked up by the name given, the bytes land under its target. With
    // `writeTargets` leading "a" to "b", a write to "a" fails as set for "a" and otherwise
    // replaces the content of "b". A failed write leaves the content as it was.
    WriteResult writeWhole(const std::string &name, std::span<const std::uint8_t> bytes) override
    {
        log.push_back("write " + name);
        const WriteResult result = writeResult(name);
        if (result.written())
            content[writeTarget(name).path].assign(bytes.begin(), bytes.end());
        return result;
    }

    // Reports only CannotCreate. Any other failure set for the name is held back here and shows
    // when writeWhole is called. Nothing is logged, as nothing is opened or written.
    WriteResult canCreate(const std::string &name) override
    {
        const WriteResult result = writeResult(name);
        return result.outcome == WriteOutcome::CannotCreate ? result : WriteResult{};
    }

    // Follows one step only: a target that is itself a key of `writeTargets` isn't followed
    // further. The identity is that of the target, not of the link's name, and is empty when the
    // test set none.
    WriteTarget writeTarget(const std::string &name) override
    {
        const auto found = writeTargets.find(name);
        const std::string path = found == writeTargets.end() ? name : found->second;
        return {path, identity(path)};
    }

    // A pair counts in either order, but pairs aren't chained: {a, b} and {b, c} don't make a and
    // c the same file.
    bool sameFile(const std::string &first, const std::string &second) override
    {
        return first == second || links.contains({first, second}) || links.contains({second, first});
    }

    std::optional<FileIdentity> identity(const std::string &name) override
    {
        const auto found = identities.find(name);
        return found == identities.end() ? std::nullopt : std::optional(found->second);
    }

    // By base and inside joined with "/": "data/corvane/history".
    std::map<std::string, std::shared_ptr<FakeFolderState>> folders;
    // Keyed by the joined path, as `folders` is. A failing open makes no folder.
    std::map<std::string, FileFailure> folderFailures;

    // Made on first open, as the real one makes missing folders.
    OpenedFolder openFolder(const std::string &base, const std::vector<std::string> &inside) override
    {
        std::string path = base;
        for (const std::string &name : inside)
            path += "/" + name;
        log.push_back("open folder " + path);
        if (const auto found = folderFailures.find(path); found != folderFailures.end())
            return {nullptr, found->second};
        // A reference to the map's own slot: a path not seen before gets a null pointer, which the
        // next lines fill in place. Later opens of the path, and the test through `folders`, then
        // share one state.
        std::shared_ptr<FakeFolderState> &state = folders[path];
        if (!state)
            state = std::make_shared<FakeFolderState>();
        return {std::make_unique<OpenFolder>(state), {}};
    }

private:
    // Shared by writeWhole and canCreate. No outcome and Written both give the default result,
    // whatever `writeFailures` holds; a failing outcome without a cause gets an empty FileFailure.
    WriteResult writeResult(const std::string &name) const
    {
        const auto outcome = writeOutcomes.find(name);
        if (outcome == writeOutcomes.end() || outcome->second == WriteOutcome::Written)
            return {};
        const auto failure = writeFailures.find(name);
        return {outcome->second, failure == writeFailures.end() ? FileFailure{} : failure->second};
    }

    // Shares ownership of the state, so it stays usable even after the FakeFiles that opened it is
    // gone.
    class OpenFolder : public Folder
    {
    public:
        explicit OpenFolder(std::shared_ptr<FakeFolderState> state)
            : m_state(std::move(state))
        {
        }

        FolderStatus status() override
        {
            const std::lock_guard lock(m_state->mutex);
            return m_state->status;
        }
        std::vector<std::string> names() override
        {
            const std::lock_guard lock(m_state->mutex);
            std::vector<std::string> names;
            for (const auto &[name, entry] : m_state->entries)
                names.push_back(name);
            // In no particular order, as a real folder lists them.
            std::reverse(names.begin(), names.end());
            return names;
        }
        EntryRead read(const std::string &name, std::size_t limit) override
        {
            const std::lock_guard lock(m_state->mutex);
            const auto found = m_state->entries.find(name);
            if (found == m_state->entries.end())
                return {{}, {ENOENT}, {}};
            const FakeFolderState::Entry &entry = found->second;
            // ELOOP is what POSIX open gives for a symbolic link when told not to follow it.
            if (entry.kind == FakeFolderState::Kind::Link)
                return {{}, {ELOOP}, {}};
            if (entry.kind != FakeFolderState::Kind::File)
                return {{}, {.error = 0, .folderMissing = false, .notAFile = true, .unsafeLink = false}, {}};
            // One byte beyond the limit is let through, so that a caller can tell a file that is
            // too long from one that just fits: with a limit of 4, a file of 10 bytes gives 5, a
            // file of 4 gives 4.
            const std::size_t count = std::min(entry.bytes.size(), limit + 1);
            return {{entry.bytes.begin(), entry.bytes.begin() + static_cast<std::ptrdiff_t>(count)}, {}, entry.status};
        }
        WriteResult write(const std::string &name, std::span<const std::uint8_t> bytes) override
        {
            const std::lock_guard lock(m_state->mutex);
            m_state->log.push_back("write " + name);
            // Checked after the logging, so a failed attempt is still recorded, and before the
            // entry is touched, so the old one survives.
            if (m_state->writeFailure)
                return *m_state->writeFailure;
            // Replaces the whole entry: a link, folder or pipe of that name becomes a plain file.
            m_state->entries[name] = {{bytes.begin(), bytes.end()}, FakeFolderState::Kind::File, {}};
            return {};
        }
        // Nothing is buffered in memory, so this only records the call, whose place in the log
        // shows whether it came before a rename, and checks that the entry exists.
        WriteResult flush(const std::string &name) override
        {
            const std::lock_guard lock(m_state->mutex);
            m_state->log.push_back("flush " + name);
            return m_state->entries.contains(name) ? WriteResult{} : WriteResult{WriteOutcome::CannotCreate, {ENOENT}};
        }
        WriteResult rename(const std::string &from, const std::string &to) override
        {
            const std::lock_guard lock(m_state->mutex);
            m_state->log.push_back("rename " + from + " " + to);
            const auto found = m_state->entries.find(from);
            if (found == m_state->entries.end())
                return {WriteOutcome::CannotCreate, {ENOENT}};
            // Taken out before the erase, which invalidates `found`. Erasing before storing also
            // keeps the entry when `from` and `to` are the same name. An entry already at `to` is
            // replaced.
            FakeFolderState::Entry entry = std::move(found->second);
            m_state->entries.erase(found);
            m_state->entries[to] = std::move(entry);
            return {};
        }
        // A missing name counts as removed and gives no failure; only a folder is refused.
        FileFailure remove(const std::string &name) override
        {
            const std::lock_guard lock(m_state->mutex);
            m_state->log.push_back("remove " + name);
            const auto found = m_state->entries.find(name);
            if (found != m_state->entries.end() && found->second.kind == FakeFolderState::Kind::Folder)
                return {EISDIR};
            if (found != m_state->entries.end())
                m_state->entries.erase(found);
            return {};
        }

    private:
        std::shared_ptr<FakeFolderState> m_state;
    };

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
        File(const File &) = delete;
        File &operator=(const File &) = delete;

        // Reads on from where the last read ended. A content of 10 bytes read into a span of 4
        // gives 4, 4, 2 and then 0 bytes, the 0 with no failure marking the end. A set failure
        // leaves the position where it was.
        ReadResult read(std::span<std::uint8_t> into) override
        {
            m_files.log.push_back("read " + m_name);
            if (const auto found = m_files.readFailures.find(m_name); found != m_files.readFailures.end())
                return {0, found->second};
            // Looked up at each read, not copied at the open: the name must stay in `content`
            // while the file is open, as at() throws for a missing key.
            const Bytes &bytes = m_files.content.at(m_name);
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
