// SPDX-License-Identifier: MIT
#pragma once

#include "capture_progress.h"
#include "clock.h"
#include "screen_planes.h"
#include "show_screen.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class EventLoop;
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

// The device sends a screen as one burst at line speed, a record in about
// 0.14 s, so a silence this long with part of a screen in means the screen is
// broken: a byte lost, a port opened in the middle of a screen, or a screen
// shorter than the capture takes. It is well above any pause inside a screen
// and well below the time a person takes to send the screen again.
inline constexpr std::chrono::milliseconds ResyncSilence{750};

enum class RecordWait {
    Received,
    Resync, // the line went quiet with part of a screen in: dropped
    Cancelled,
    QuitTaken,
    PortGone,
};

// A capture while it waits on its line: the line, the events it keeps
// handling, the clock it measures silences by, the progress it asks whether to
// cancel, and what it has seen of the current screen.
struct CaptureLine
{
    SerialLine &line;
    EventLoop &events;
    const Clock &clock;
    CaptureProgress &progress;
    bool screenStarted = false; // a byte of the screen is in
    Clock::TimePoint lastByte{};
};

// Fills the record from the line, asking never for more than its rest, so that
// the next record stays on the line. Handles pending events before every read
// and sleeps while nothing arrives. Once a screen has started, a read that
// finds nothing ResyncSilence or more after the last byte ends the wait with
// Resync and the capture's screen not started.
RecordWait ReadBandRecord(CaptureLine &capture, BandRecord &record);

int RecordCount(ScreenKind kind);

// Sets the eight rows of record b into the planes, buffer rows 8b to 8b + 7
// (rows 64 to 127 are plane 1), telling each row once it is set. Bits 3 to 7
// of a row's last byte lie beyond column 130 and are never touched.
void AddBandRows(const BandRecord &record, int b, ScreenPlanes &planes, CaptureProgress &progress);

struct CaptureContext
{
    SerialPorts &ports;
    const std::string &configHome; // where the ports' links are: see OpenCapturePort
    EventLoop &events;
    const Clock &clock;
    CaptureProgress &progress;
    ShowScreen show;
};

// Asked as each screen is drawn, the line still open: true goes on at once
// with the next screen on it.
using AnotherScreen = std::function<bool()>;

// One capture on the named port ("com1".."com4"): the records as they come in,
// then, as soon as the last is in, the screen shown and the port closed;
// nothing after the last record is read. A port that cannot be opened ends it
// at once. A silence in the middle of a screen is a resync: it drops what
// came of it and waits for the next screen. A capture that ends while waiting
// closes the port and leaves the picture as it was.
//
// While `another` says so after a screen, the capture goes on reading screens
// on the same open port: the bytes after a screen are the next one's start,
// none is lost between them, and a resync drops part of a screen between
// screens as within one. The port is closed when the capture ends, however it
// ends, an exception from `another` included.
CaptureEnd CaptureScreen(ScreenKind kind, const std::string &portName, const CaptureContext &context,
                         const AnotherScreen &another = {});

// The same capture on a line already open for it (OpenCaptureDevice), which it
// closes when it ends, however it ends. Never PortUnavailable.
CaptureEnd CaptureOnLine(ScreenKind kind, SerialLine &line, const CaptureContext &context,
                         const AnotherScreen &another = {});
