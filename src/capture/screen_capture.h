#pragma once

#include "screen_planes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

class CaptureWindow;
class EventLoop;
class ImageBitmap;
class SerialLine;
class SerialPorts;

// The device sends its display unasked as band records of 135 bytes, eight
// pixel rows each, with nothing that marks where a record starts: bytes 0-1
// and 133-134 are not examined, byte 2 + x is pixel column x (0-130), and bit
// j of a column byte is row j of the band (bit 0 the top row).
inline constexpr std::size_t BandRecordBytes = 135;
inline constexpr std::size_t BandColumnsOffset = 2;
inline constexpr int BandRows = 8;
using BandRecord = std::array<std::uint8_t, BandRecordBytes>;

// Bit (s mod 8) set exactly when bit j of the column byte c is set; nothing else.
std::uint8_t ColumnBit(std::uint8_t c, int j, int s);

// How long a waiting capture sleeps at most before it looks again, should no
// event wake it: serial data, a key and the quit request all do.
inline constexpr int CaptureWaitMilliseconds = 100;

enum class RecordWait {
    Received,
    Cancelled, // Escape in the main window
    QuitTaken, // the program is ending
    PortGone,  // nothing more can come
};

// Fills the record from the port, asking never for more than its rest, so that
// the next record stays on the line. Handles pending events before every read
// and sleeps while nothing arrives.
RecordWait ReadBandRecord(SerialLine &port, BandRecord &record, EventLoop &events, CaptureWindow &window);

enum class CaptureKind {
    FourLevel, // "IO&Gray": 16 records, plane 0 then plane 1
    TwoLevel,  // "IO&WandB": 8 records into plane 0, copied to plane 1
};

int RecordCount(CaptureKind kind);

// Sets the eight rows of record b into the planes, buffer rows 8b to 8b + 7
// (rows 64 to 127 are plane 1), showing each row's number in the caption
// before its row is set. Bits 3 to 7 of a row's last byte lie beyond column
// 130 and are never touched.
void AddBandRows(const BandRecord &record, int b, ScreenPlanes &planes, CaptureWindow &window);

struct CaptureContext
{
    SerialPorts &ports;
    EventLoop &events;
    CaptureWindow &window;
    ImageBitmap &image;
};

enum class CaptureEnd {
    Drawn,
    PortUnavailable,
    Cancelled,
    QuitTaken,
    PortGone,
};

// One capture on the named port ("com1".."com4"), counting the buffer rows in
// the caption as records come in, then "fini" and the picture drawn once. A
// port that cannot be opened ends it at once, and a capture that ends while
// waiting closes the port and leaves caption and picture as they were before it.
CaptureEnd CaptureScreen(CaptureKind kind, const std::string &portName, const CaptureContext &context);

// The same capture on a port already open for it (OpenCapturePath), which it
// closes when it ends, however it ends. Never PortUnavailable.
CaptureEnd CaptureOnLine(CaptureKind kind, SerialLine &port, const CaptureContext &context);
