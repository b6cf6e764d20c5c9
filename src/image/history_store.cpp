// SPDX-License-Identifier: MIT
#include "history_store.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <tuple>

#include <zlib.h>

namespace {

constexpr std::size_t HeaderBytes = HistoryScreenBytes - ScreenPlanesBytes;
constexpr std::string_view Extension = ".grb";
constexpr std::string_view PartPrefix = ".part-";
constexpr int TimeDigits = 17;
constexpr int NumberDigits = 10;
constexpr int ChecksumDigits = 8;

using Microseconds = std::chrono::microseconds;
using TimePoint = std::chrono::system_clock::time_point;

std::string padded(std::uint64_t value, int digits)
{
    std::string text = std::to_string(value);
    if (text.size() < static_cast<std::size_t>(digits))
        text.insert(0, static_cast<std::size_t>(digits) - text.size(), '0');
    return text;
}

std::uint64_t microsecondsOf(TimePoint time)
{
    const auto count = std::chrono::duration_cast<Microseconds>(time.time_since_epoch()).count();
    return count > 0 ? static_cast<std::uint64_t>(count) : 0;
}

bool keptAsIs(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
           || std::string_view("._+,=@").find(static_cast<char>(c)) != std::string_view::npos;
}

// The source as a name allows it, cut at a whole character once too long.
std::string encodedSource(const std::string &source)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (std::size_t at = 0; at < source.size();) {
        // One UTF-8 character: a lead byte and its continuation bytes.
        std::size_t end = at + 1;
        while (end < source.size() && (static_cast<unsigned char>(source[end]) & 0xC0) == 0x80)
            ++end;
        std::string character;
        for (std::size_t i = at; i < end; ++i) {
            const auto c = static_cast<unsigned char>(source[i]);
            if (keptAsIs(c))
                character += static_cast<char>(c);
            else
                character.append({'%', Hex[c >> 4], Hex[c & 15]});
        }
        if (encoded.size() + character.size() > HistorySourceNameBytes)
            break;
        encoded += character;
        at = end;
    }
    return encoded;
}

std::optional<std::string> decodedSource(std::string_view encoded)
{
    std::string source;
    for (std::size_t at = 0; at < encoded.size(); ++at) {
        const char c = encoded[at];
        if (c != '%') {
            if (!keptAsIs(static_cast<unsigned char>(c)))
                return std::nullopt;
            source += c;
            continue;
        }
        unsigned value = 0;
        if (at + 2 >= encoded.size())
            return std::nullopt;
        const auto [end, error] = std::from_chars(encoded.data() + at + 1, encoded.data() + at + 3, value, 16);
        if (error != std::errc() || end != encoded.data() + at + 3)
            return std::nullopt;
        source += static_cast<char>(value);
        at += 2;
    }
    return source;
}

template <typename Number>
std::optional<Number> digits(std::string_view text, int count, int base = 10)
{
    if (count > 0 && text.size() != static_cast<std::size_t>(count))
        return std::nullopt;
    if (text.empty() || text.size() > 20)
        return std::nullopt;
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::vector<std::string_view> fields(std::string_view text, std::size_t count)
{
    std::vector<std::string_view> parts;
    for (std::size_t n = 0; n + 1 < count; ++n) {
        const std::size_t dash = text.find('-');
        if (dash == std::string_view::npos)
            return {};
        parts.push_back(text.substr(0, dash));
        text.remove_prefix(dash + 1);
    }
    parts.push_back(text);
    return parts;
}

std::string nameOf(const HistoryFileName &name)
{
    char checksum[ChecksumDigits + 1] = {};
    std::snprintf(checksum, sizeof checksum, "%08x", static_cast<unsigned>(name.checksum));
    return padded(microsecondsOf(name.session.start), TimeDigits) + "-" + padded(name.session.process, NumberDigits)
           + "-" + padded(name.place, NumberDigits) + "-" + padded(microsecondsOf(name.time), TimeDigits) + "-"
           + std::to_string(std::max(name.frameMilliseconds, 0)) + "-" + checksum + "-" + encodedSource(name.source)
           + std::string(Extension);
}

HistoryFileName fileNameOf(const HistoryEntry &entry)
{
    return {entry.session,
            entry.place,
            entry.time,
            entry.frameMilliseconds,
            HistoryChecksum(EncodeHistoryScreen(entry.planes)),
            entry.source};
}

} // namespace

std::vector<std::uint8_t> EncodeHistoryScreen(const ScreenPlanes &planes)
{
    std::vector<std::uint8_t> bytes(HistoryScreenBytes, 0);
    std::copy(planes.begin(), planes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(HeaderBytes));
    return bytes;
}

std::uint32_t HistoryChecksum(std::span<const std::uint8_t> bytes)
{
    return static_cast<std::uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}

std::string HistoryFileNameOf(const HistoryEntry &entry)
{
    return nameOf(fileNameOf(entry));
}

std::optional<HistoryFileName> ReadHistoryFileName(const std::string &name)
{
    std::string_view text = name;
    if (!text.ends_with(Extension))
        return std::nullopt;
    text.remove_suffix(Extension.size());
    const std::vector<std::string_view> parts = fields(text, 7);
    if (parts.size() != 7)
        return std::nullopt;
    const auto start = digits<std::uint64_t>(parts[0], TimeDigits);
    const auto process = digits<std::uint32_t>(parts[1], NumberDigits);
    const auto place = digits<std::uint32_t>(parts[2], NumberDigits);
    const auto time = digits<std::uint64_t>(parts[3], TimeDigits);
    const auto frame = digits<int>(parts[4], 0);
    const auto checksum = digits<std::uint32_t>(parts[5], ChecksumDigits, 16);
    const auto source = decodedSource(parts[6]);
    if (!start || !process || !place || !time || !frame || !checksum || !source)
        return std::nullopt;
    HistoryFileName read{{TimePoint(Microseconds(*start)), *process},
                         *place,
                         TimePoint(Microseconds(*time)),
                         *frame,
                         *checksum,
                         *source};
    // Only the one spelling: no other name may stand for the same screen.
    if (nameOf(read) != name)
        return std::nullopt;
    return read;
}

std::string DataHome(const char *xdgDataHome, const char *home)
{
    if (xdgDataHome != nullptr && xdgDataHome[0] == '/')
        return xdgDataHome;
    if (home != nullptr && home[0] != '\0')
        return std::string(home) + "/.local/share";
    return {};
}

CommandError HistoryTroubleError(const HistoryTrouble &trouble)
{
    switch (trouble.kind) {
    case HistoryTrouble::Kind::Untrusted:
        return {"Dossier de l'historique non sûr : %s",
                {trouble.folder},
                {trouble.folder,
                 trouble.status.ownedByUser ? "others than you may write to it" : "another user owns it",
                 "the History is kept in memory for this run; make the folder yours alone (chmod 700) to keep it "
                 "on disk again",
                 false}};
    case HistoryTrouble::Kind::Skipped:
        return {"Fichiers ignorés dans l'historique : %s",
                {trouble.folder},
                {trouble.folder,
                 std::to_string(trouble.skipped) + (trouble.skipped == 1 ? " entry is" : " entries are")
                     + " not a whole screen of the History (another file, a wrong size, a torn file, a link or a "
                       "folder)",
                 "they are left as they are", false}};
    case HistoryTrouble::Kind::CannotWrite:
        break;
    }
    return {"Ne peut écrire l'historique dans %s",
            {trouble.folder},
            {trouble.folder, FailureText(trouble.failure),
             "capturing goes on; the screens not written stay in memory and are written once they can be", true}};
}

HistoryOpening HistoryStore::Open(Files &files, const std::string &dataHome)
{
    const std::string path = dataHome + "/corvane/history";
    if (dataHome.empty())
        return {nullptr, HistoryTrouble{HistoryTrouble::Kind::CannotWrite, path, {ENOENT}, {}, 0}};
    OpenedFolder opened = files.openFolder(dataHome, {"corvane", "history"});
    if (!opened.folder)
        return {nullptr, HistoryTrouble{HistoryTrouble::Kind::CannotWrite, path, opened.failure, {}, 0}};
    const FolderStatus status = opened.folder->status();
    if (!status.trusted())
        return {nullptr, HistoryTrouble{HistoryTrouble::Kind::Untrusted, path, {}, status, 0}};
    return {std::make_unique<HistoryStore>(std::move(opened.folder), path), std::nullopt};
}

HistoryStore::HistoryStore(std::unique_ptr<Folder> folder, std::string path)
    : m_folder(std::move(folder))
    , m_path(std::move(path))
{
}

HistoryLoad HistoryStore::load()
{
    HistoryLoad load;
    for (const std::string &name : m_folder->names()) {
        if (name.starts_with(PartPrefix))
            continue; // being written, or cut short by a crash: never a screen
        const std::optional<HistoryFileName> read = ReadHistoryFileName(name);
        EntryRead entry;
        if (read)
            entry = m_folder->read(name, HistoryScreenBytes);
        if (!read || entry.failure != FileFailure{} || entry.bytes.size() != HistoryScreenBytes
            || !entry.status.trusted() || HistoryChecksum(entry.bytes) != read->checksum) {
            ++load.skipped;
            continue;
        }
        HistoryEntry screen{{}, read->source, read->time, read->session, read->place, read->frameMilliseconds};
        std::copy(entry.bytes.begin() + static_cast<std::ptrdiff_t>(HeaderBytes), entry.bytes.end(),
                  screen.planes.begin());
        load.entries.push_back(std::move(screen));
    }
    std::sort(load.entries.begin(), load.entries.end(), [](const HistoryEntry &one, const HistoryEntry &other) {
        return std::tie(one.session, one.place, one.time) < std::tie(other.session, other.place, other.time);
    });
    return load;
}

WriteResult HistoryStore::write(const HistoryEntry &entry)
{
    const std::vector<std::uint8_t> bytes = EncodeHistoryScreen(entry.planes);
    return m_folder->write(HistoryFileNameOf(entry), bytes);
}

WriteResult HistoryStore::flush(const HistoryEntry &entry)
{
    return m_folder->flush(HistoryFileNameOf(entry));
}

WriteResult HistoryStore::update(const HistoryEntry &before, const HistoryEntry &after)
{
    const std::string from = HistoryFileNameOf(before);
    const std::string to = HistoryFileNameOf(after);
    if (from == to)
        return {};
    const WriteResult renamed = m_folder->rename(from, to);
    return renamed.written() ? m_folder->flush(to) : renamed;
}

FileFailure HistoryStore::remove(const HistoryEntry &entry)
{
    return m_folder->remove(HistoryFileNameOf(entry));
}
