#pragma once

#include "serial_line.h"

#include <memory>
#include <string>

// Why a serial device could not be opened.
struct PortFailure
{
    enum class Cause {
        None,
        Missing,      // nothing at that path, or a link to nothing
        NoPermission, // the user may not open it
        Busy,         // open already, in this program or another
        Other,        // see detail
    };
    Cause cause = Cause::None;
    std::string detail; // the system's words, for Other
};

// Opens serial devices by path.
class SerialPorts
{
public:
    virtual ~SerialPorts() = default;

    // Opens the device that path names (links followed, so that two names of
    // one device are one port) for receiving only, for this program alone,
    // with the given settings. nullptr when it cannot be opened, whatever the
    // reason (no such device, already open here or in another program, no rights).
    virtual std::unique_ptr<SerialLine> open(const std::string &path, const LineSettings &settings) = 0;

    // Whether anything is at path, a link to a missing device included.
    virtual bool exists(const std::string &path) const = 0;

    // Why the last open() returned nullptr, as far as the system tells.
    virtual PortFailure lastOpenFailure() const { return {PortFailure::Cause::Other, {}}; }
};
