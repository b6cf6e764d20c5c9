// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <termios.h>

namespace sim {

// How the bytes go down the line.
struct Pacing
{
    // As fast as a line at this rate carries them, ten bits a byte (start,
    // eight data bits, stop); 0 is flat out.
    int bitsPerSecond = 9600;
    // Each write takes a random piece of minChunk to maxChunk bytes; 0: four
    // bytes at a time when paced, everything at once flat out.
    int minChunk = 0;
    int maxChunk = 0;
    unsigned seed = 1;
};

// The device's end of a serial line: a pseudo-terminal of its own, whose
// other end a program opens as its serial port, or a real serial device.
class DeviceLine
{
public:
    static std::unique_ptr<DeviceLine> createPty();
    // Set to 9600 bit/s, 8 data bits, no parity, 1 stop bit, raw, no flow control.
    static std::unique_ptr<DeviceLine> openDevice(const std::string &path);

    ~DeviceLine();
    DeviceLine(const DeviceLine &) = delete;
    DeviceLine &operator=(const DeviceLine &) = delete;

    // What the program opens: the pseudo-terminal's other end, or the device.
    const std::string &path() const { return m_path; }
    bool isPty() const { return m_master >= 0; }

    // Pseudo-terminal only: waits until a program opens the port and drops
    // what the line held (the kernel tells the master of that flush). False
    // when stop was set or timeoutMilliseconds (if not negative) passed.
    bool waitForOpen(const std::atomic<bool> &stop, int timeoutMilliseconds = -1);

    // Waits milliseconds, or less when stop is set; true if a program opened
    // the port anew meanwhile (pseudo-terminal only).
    bool openedWithin(int milliseconds, const std::atomic<bool> &stop);

    enum class SendEnd {
        Sent,
        Reopened, // the port was opened anew meanwhile (pseudo-terminal only)
        Stopped,
        Failed,
    };
    SendEnd send(const std::vector<std::uint8_t> &bytes, const Pacing &pacing, const std::atomic<bool> &stop);

    // Closes the line: the program's end sees a hang-up.
    void hangUp();

    // Pseudo-terminal only: the descriptor of the program's end that the
    // simulator holds itself, -1 once hung up.
    int ownEndDescriptor() const { return m_slave; }

    // Pseudo-terminal only: the line settings the program's end has now.
    bool lineSettings(termios &settings) const;

private:
    DeviceLine() = default;
    // Reads what the master has to say; true if it reported an input flush.
    bool takeFlushReport();

    std::string m_path;
    int m_master = -1;
    int m_slave = -1; // held so that the master never sees a hang-up between captures
    int m_device = -1;
};

} // namespace sim
