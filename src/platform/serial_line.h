#pragma once

#include <cstddef>
#include <cstdint>

// How a serial line is set up. The capture's line is 9600 8N1 with no flow
// control at all and the modem lines DTR and RTS held off.
struct LineSettings
{
    enum class Parity { None, Even, Odd };

    int baudRate = 9600;
    int dataBits = 8;
    Parity parity = Parity::None;
    int stopBits = 1;
    bool hardwareFlowControl = false;
    bool softwareFlowControl = false;
    bool dataTerminalReady = false;
    bool requestToSend = false;
};

// What one read took from a line.
struct SerialRead
{
    std::size_t count = 0;
    // A line error (overrun, framing) was pending; the bytes counted were delivered all the same.
    bool lineError = false;
};

// An open serial line, receive only. Every byte value arrives as sent.
class SerialLine
{
public:
    virtual ~SerialLine() = default;

    // Takes at most maxBytes of what has arrived, possibly none, and never
    // waits. Clears the line's error state.
    virtual SerialRead read(std::uint8_t *into, std::size_t maxBytes) = 0;

    // Drops whatever has arrived and not been read.
    virtual void clearInput() = 0;

    // The device has gone away or the line failed (adapter unplugged, the
    // other end hung up): what was received before can still be read, but
    // nothing more will come.
    virtual bool gone() const = 0;

    // Releases the device; what has not been read is dropped.
    virtual void close() = 0;
};
