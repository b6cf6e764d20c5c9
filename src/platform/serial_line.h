// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

// What a capture asks of its line. The rest is the same for every line the
// program opens: 8 data bits, no parity, 1 stop bit, every byte value as it
// came, no flow control of any kind, DTR and RTS held off.
struct LineSettings
{
    int bitsPerSecond = 0;
    // At most this much received and not yet read is held; beyond it the
    // program takes nothing more from the driver until the capture reads.
    std::size_t receiveBufferBytes = 0;
};

// An open serial line, receive only. Every byte value arrives as sent; bytes
// that came with a line error (overrun, framing) are delivered all the same.
class SerialLine
{
public:
    virtual ~SerialLine() = default;

    // Takes at most maxBytes of what has arrived, possibly none, and never
    // waits. Returns how many it took.
    virtual std::size_t read(std::uint8_t *into, std::size_t maxBytes) = 0;

    // Drops whatever has arrived and not been read.
    virtual void clearInput() = 0;

    // The device has gone away or the line failed (adapter unplugged, the
    // other end hung up): what was received before can still be read, but
    // nothing more will come.
    virtual bool gone() const = 0;

    // Releases the device; what has not been read is dropped.
    virtual void close() = 0;
};
