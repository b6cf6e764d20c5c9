// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

// Where serial programs leave their lock files.
inline constexpr char SerialLockFolder[] = "/var/lock";

// The lock file's name for a device: LCK..NAME, NAME being the device's path
// below /dev/ with every '/' made '_' ("/dev/pts/3" gives "LCK..pts_3").
std::string LockFileName(const std::string &devicePath);

// The process a lock file names: ten ASCII characters and a newline, or, from
// older programs, a 4-byte integer in the machine's byte order. 0 when it
// names none.
long LockFilePid(std::span<const std::uint8_t> content);

// Who holds a lock file.
struct LockHolder
{
    enum class Kind {
        None,    // no lock file, or a stale one
        Here,    // this program, for a port it has open
        Other,   // a live process
        Unknown, // a lock file that names no process
    };
    Kind kind = Kind::None;
    long pid = 0;
    std::string file; // Unknown: the lock file that names no process
};

// The lock of one serial device, held for as long as this object lives.
class PortLock
{
public:
    struct Taken;

    // Takes the device's lock in `folder`, replacing a stale one: a lock whose
    // process is dead, or one with this program's number that it does not
    // hold (left by an earlier process of that number). A live lock is left
    // as it is. Where no lock file can be made (no rights to the folder, a
    // read-only one), the device goes unlocked, foreign locks still honoured.
    static Taken take(const std::string &folder, const std::string &devicePath);

    // Who holds the device's lock now.
    static LockHolder holder(const std::string &folder, const std::string &devicePath);

    PortLock(const PortLock &) = delete;
    PortLock &operator=(const PortLock &) = delete;
    // Removes the lock file, but only while it still names this program.
    ~PortLock();

private:
    PortLock(std::string path, bool made);

    std::string m_path;
    bool m_made = false; // false: held without a file
};

struct PortLock::Taken
{
    std::unique_ptr<PortLock> lock; // none: someone holds it
    LockHolder holder;              // who, when there is no lock
};
