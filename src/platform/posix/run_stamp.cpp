// SPDX-License-Identifier: MIT
#include "run_stamp.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <memory>
#include <vector>

namespace {

// Joins four facts about a process into a stamp, judges from such a stamp whether the process is
// over, and deletes what over processes left in a folder. RunIsOver splits a stamp, compares its
// first two fields with this process's own boot and namespace, and only then looks up the process
// number in /proc. The removal takes a stamp out of each name that starts with the prefix and
// deletes nothing unless RunIsOver says true. Doubt on the way counts as "not over", so a failed
// read leaves files in place.
constexpr std::size_t BootDigits = 16; // of the boot id's 32: enough to tell boots apart

std::optional<std::string> readBootId()
{
    std::ifstream file("/proc/sys/kernel/random/boot_id");
    std::string id;
    if (!std::getline(file, id))
        return std::nullopt;
    // The id's own dashes are dropped because a dash separates the fields of a stamp; fieldsOf
    // would otherwise count too many.
    std::string digits;
    for (const char c : id) {
        if (std::isxdigit(static_cast<unsigned char>(c)) != 0)
            digits += c;
    }
    if (digits.size() < BootDigits)
        return std::nullopt;
    return digits.substr(0, BootDigits);
}

// The inode of the process-number namespace: "pid:[4026531836]" gives 4026531836.
std::optional<std::string> readPidNamespace()
{
    std::array<char, 64> link{};
    // readlink writes no ending zero, so the text is built from the returned length.
    const ssize_t length = ::readlink("/proc/self/ns/pid", link.data(), link.size() - 1);
    if (length <= 0)
        return std::nullopt;
    const std::string text(link.data(), static_cast<std::size_t>(length));
    const std::size_t open = text.find('[');
    const std::size_t close = text.find(']');
    // "pid:[]" has its brackets at 4 and 5, nothing between them, and gives no namespace.
    if (open == std::string::npos || close == std::string::npos || close <= open + 1)
        return std::nullopt;
    return text.substr(open + 1, close - open - 1);
}

// Neither changes while the process lives.
const std::optional<std::string> &bootId()
{
    // Read on the first call and kept, a failure too: it isn't tried again.
    static const std::optional<std::string> id = readBootId();
    return id;
}
const std::optional<std::string> &pidNamespace()
{
    static const std::optional<std::string> space = readPidNamespace();
    return space;
}

// Gone alone proves a run over; Known still needs its start time compared, and Unknown proves
// nothing.
enum class StartTime { Known, Gone, Unknown };

// The process's start time in clock ticks after boot, the 22nd field of its
// stat file; the command name in brackets before may hold spaces and brackets.
StartTime startTimeOf(pid_t process, std::string &start)
{
    const std::string name = "/proc/" + std::to_string(process) + "/stat";
    const int descriptor = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    // Other errors, such as too many open descriptors, say nothing about the process and must not
    // make a live run look over.
    if (descriptor < 0)
        return errno == ENOENT || errno == ESRCH ? StartTime::Gone : StartTime::Unknown;
    std::array<char, 1024> bytes{};
    const ssize_t length = ::read(descriptor, bytes.data(), bytes.size());
    ::close(descriptor);
    if (length <= 0) // a process that ended between the open and the read
        return length == 0 || errno == ESRCH ? StartTime::Gone : StartTime::Unknown;
    const std::string_view stat(bytes.data(), static_cast<std::size_t>(length));
    // The search runs from the end because the command name may hold brackets: in "7 (a) b) S 1"
    // the last one closes the name, and field 3 is "S".
    std::size_t at = stat.rfind(')');
    if (at == std::string_view::npos)
        return StartTime::Unknown;
    ++at;
    for (int field = 3; field <= 22; ++field) {
        at = stat.find_first_not_of(' ', at);
        if (at == std::string_view::npos)
            return StartTime::Unknown;
        // The last field has no space after it; min turns npos into the end of the text.
        const std::size_t end = std::min(stat.find(' ', at), stat.size());
        if (field == 22) {
            start = stat.substr(at, end - at);
            return StartTime::Known;
        }
        at = end;
    }
    return StartTime::Unknown;
}

bool digitsOnly(std::string_view text)
{
    return !text.empty() && text.size() <= 20
           && std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// The four fields of a stamp, or nothing when it is not one.
std::optional<std::array<std::string_view, 4>> fieldsOf(std::string_view stamp)
{
    std::array<std::string_view, 4> fields;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::size_t dash = stamp.find('-');
        // A dash must follow each field but the last: "a-b-c" fails at the third field,
        // "a-b-c-d-e" at the fourth.
        if ((dash == std::string_view::npos) != (i == fields.size() - 1))
            return std::nullopt;
        fields[i] = stamp.substr(0, dash);
        stamp = dash == std::string_view::npos ? std::string_view() : stamp.substr(dash + 1);
    }
    return fields;
}

// The stamp at the start of what follows a name's prefix: up to the fourth dash.
std::optional<std::string_view> stampBefore(std::string_view rest)
{
    // "a-b-c-d-x" gives "a-b-c-d". A name without the fourth dash gives nothing, even if it ends
    // in a whole stamp.
    std::size_t at = 0;
    for (int dash = 0; dash < 4; ++dash) {
        at = rest.find('-', at);
        if (at == std::string_view::npos)
            return std::nullopt;
        ++at;
    }
    return rest.substr(0, at - 1);
}

struct FolderCloser
{
    // closedir closes the descriptor under the folder too, so callers close it themselves only
    // when fdopendir failed.
    void operator()(DIR *folder) const { ::closedir(folder); }
};
using Folder = std::unique_ptr<DIR, FolderCloser>;

// Removes the folder at `name` in `parent` when it holds, however deep, only
// folders and links; never follows a link.
bool removeEmptiedFolder(int parent, const std::string &name)
{
    // Should the name have become a link since the caller looked at it, O_NOFOLLOW makes the open
    // fail.
    const int descriptor = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const Folder folder(::fdopendir(descriptor));
    if (!folder) {
        ::close(descriptor);
        return false;
    }
    bool emptied = true;
    while (const dirent *entry = ::readdir(folder.get())) {
        const std::string inner = entry->d_name;
        if (inner == "." || inner == "..")
            continue;
        struct stat status = {};
        const bool known = ::fstatat(descriptor, inner.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
        bool removed = false; // anything else stays, and so does the folder
        if (known && S_ISLNK(status.st_mode))
            removed = ::unlinkat(descriptor, inner.c_str(), 0) == 0;
        else if (known && S_ISDIR(status.st_mode))
            removed = removeEmptiedFolder(descriptor, inner);
        // One entry that stays doesn't end the loop: the links and emptied folders beside it still
        // go.
        emptied = removed && emptied;
    }
    return emptied && ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0;
}

} // namespace

std::optional<std::string> RunStampOf(pid_t process)
{
    const std::optional<std::string> &boot = bootId();
    const std::optional<std::string> &space = pidNamespace();
    std::string start;
    if (!boot || !space || startTimeOf(process, start) != StartTime::Known)
        return std::nullopt;
    return *boot + "-" + *space + "-" + std::to_string(process) + "-" + start;
}

std::optional<std::string> RunStamp()
{
    return RunStampOf(::getpid());
}

bool RunIsOver(std::string_view stamp)
{
    const auto fields = fieldsOf(stamp);
    if (!fields || !digitsOnly((*fields)[1]) || !digitsOnly((*fields)[2]) || !digitsOnly((*fields)[3]))
        return false;
    // A process number means something only within one boot and one namespace, so both must match
    // before it is looked up.
    if (!bootId() || !pidNamespace() || (*fields)[0] != *bootId() || (*fields)[1] != *pidNamespace())
        return false;
    const std::string pid((*fields)[2]);
    if (pid.size() > 9) // beyond any process number
        return false;
    std::string start;
    // At most nine digits get here, and 999999999 fits a 32-bit pid_t.
    switch (startTimeOf(static_cast<pid_t>(std::stol(pid)), start)) {
    case StartTime::Gone:
        return true;
    case StartTime::Known:
        // The same number with another start time is a later process that was given the number
        // again.
        return start != (*fields)[3];
    case StartTime::Unknown:
        return false;
    }
    return false;
}

void RemoveLeftByOverRuns(const std::string &folder, std::string_view prefix, LeftBehind kind)
{
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    RemoveLeftByOverRuns(descriptor, prefix, kind);
    ::close(descriptor);
}

void RemoveLeftByOverRuns(int folder, std::string_view prefix, LeftBehind kind)
{
    // The listing reads through a descriptor of its own, from the start.
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0)
        return;
    const Folder entries(::fdopendir(listed));
    if (!entries) {
        ::close(listed);
        return;
    }
    // Names are copied and deleted after the listing, since removing entries while readdir runs
    // may change what it returns.
    std::vector<std::string> left;
    while (const dirent *entry = ::readdir(entries.get())) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(prefix))
            continue;
        const std::optional<std::string_view> stamp = stampBefore(name.substr(prefix.size()));
        if (stamp && RunIsOver(*stamp))
            left.emplace_back(name);
    }
    for (const std::string &name : left) {
        struct stat status = {};
        // The entry itself is looked at, not a link's target. One that another process has removed
        // meanwhile is passed over.
        if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || status.st_uid != ::geteuid())
            continue;
        // A link is neither kind and stays. A failed removal is ignored, which leaves the entry
        // for a later call.
        if (kind == LeftBehind::Files && S_ISREG(status.st_mode))
            ::unlinkat(folder, name.c_str(), 0);
        else if (kind == LeftBehind::Folders && S_ISDIR(status.st_mode))
            removeEmptiedFolder(folder, name);
    }
}
