// SPDX-License-Identifier: MIT
#pragma once

#include "serial_line.h"
#include "system_error_text.h"

#include <memory>
#include <string>
#include <vector>

// What stands in the way of opening a serial device.
struct PortFailure
{
    enum class Cause {
        None,
        Missing,      // nothing at that path, or a link to nothing
        Phantom,      // a legacy port with no UART behind it: nothing can ever arrive
        NoPermission, // the user may not open it
        Busy,         // open already, in this program or another
        NotADevice,   // a file, a pipe or a folder: no device at all
        Other,        // see detail
    };
    Cause cause = Cause::None;
    std::string detail;     // Other: the system's words
    std::string joinGroup;  // NoPermission: the device's group, where joining it would let the user open it
    long holderPid = 0;     // Busy: the process whose lock holds it; 0 when not known
    std::string holderName; // Busy: that process's program, where the system tells
    bool heldHere = false;  // Busy: by this program
    std::string lockFile;   // Busy: a lock file that names no process, which may be left over

    static PortFailure Because(Cause cause, std::string detail = {})
    {
        PortFailure failure;
        failure.cause = cause;
        failure.detail = std::move(detail);
        return failure;
    }
    static PortFailure HeldHere()
    {
        PortFailure failure = Because(Cause::Busy);
        failure.heldHere = true;
        return failure;
    }

    friend bool operator==(const PortFailure &, const PortFailure &) = default;
};

// An open() gives the line, or why there is none.
struct PortOpening
{
    std::unique_ptr<SerialLine> line;
    PortFailure failure; // Cause::None exactly when there is a line
};

// How making or removing a port's link ended.
struct LinkResult
{
    int error = 0;                      // an errno value; 0 when the link says what was asked
    std::string path;                   // on failure, what could not be made: the link or a folder of it
    bool noConfigurationFolder = false; // no folder to keep links in: $HOME is not set

    bool done() const { return error == 0 && !noConfigurationFolder; }
    friend bool operator==(const LinkResult &, const LinkResult &) = default;
};

// The cause of a failed link in English, the system's words for its errno.
inline std::string LinkFailureText(const LinkResult &result)
{
    return result.noConfigurationFolder ? "no configuration folder: $HOME is not set" : SystemErrorText(result.error);
}

// A serial device as the system knows it, found without opening it.
struct PortStatus
{
    PortFailure problem;      // what an open would run into, as far as can be told beforehand
    std::string description;  // the adapter's, where the system knows it
    std::string manufacturer; // its maker, likewise
};

// A serial device of this machine: a UART that answers, a USB or ACM adapter.
struct SerialDevice
{
    std::string path; // its stable /dev/serial/by-id/ name where it has one
    std::string description;
    std::string manufacturer;
};

// Serial devices by path, and the user's links to them.
class SerialPorts
{
public:
    virtual ~SerialPorts() = default;

    // Opens the device that path names (links followed, so that two names of
    // one device are one port) for receiving only, for this program alone,
    // with the given settings, honouring and taking the lock file that serial
    // programs share.
    virtual PortOpening open(const std::string &path, const LineSettings &settings) = 0;

    // Whether anything is at path, a link to a missing device included.
    virtual bool exists(const std::string &path) const = 0;

    // What the device at path is and what an open would run into, without opening it.
    virtual PortStatus status(const std::string &path) const = 0;

    // The serial devices present, in the system's order.
    virtual std::vector<SerialDevice> devices() const = 0;

    // Where the symbolic link at path leads; empty when path is no link.
    virtual std::string linkTarget(const std::string &path) const = 0;

    // Makes path a symbolic link to target, making its folder where needed and
    // replacing what was there in one step; an empty target removes the link.
    virtual LinkResult setLink(const std::string &path, const std::string &target) = 0;
};
