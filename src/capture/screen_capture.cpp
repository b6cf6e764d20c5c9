// SPDX-License-Identifier: MIT
#include "screen_capture.h"

#include "event_loop.h"
#include "serial_line.h"
#include "serial_port.h"

#include <algorithm>
#include <memory>

std::uint8_t ColumnBit(std::uint8_t c, int j, int s)
{
    const unsigned bit = (static_cast<unsigned>(c) >> static_cast<unsigned>(j)) & 1U;
    return static_cast<std::uint8_t>(bit << static_cast<unsigned>(s % 8));
}

RecordWait ReadBandRecord(CaptureLine &capture, BandRecord &record)
{
    std::size_t received = 0;
    while (received < BandRecordBytes) {
        capture.events.processPendingEvents();
        if (capture.events.quitRequested())
            return RecordWait::QuitTaken;
        if (capture.progress.cancelRequested())
            return RecordWait::Cancelled;
        // Bytes that came with a line error count all the same; a damaged byte
        // goes into the picture as it came.
        const std::size_t got = capture.line.read(record.data() + received, BandRecordBytes - received);
        if (got > 0) {
            received += std::min(got, BandRecordBytes - received);
            capture.screenStarted = true;
            capture.lastByte = capture.clock.now();
            continue;
        }
        if (capture.line.gone())
            return RecordWait::PortGone;
        // Measured from the read that took the last byte: bytes that arrived
        // while a modal window kept the capture from reading are no silence.
        if (capture.screenStarted && capture.clock.now() - capture.lastByte >= ResyncSilence) {
            capture.screenStarted = false;
            return RecordWait::Resync;
        }
        capture.events.waitForEvents(CaptureWaitMilliseconds);
    }
    return RecordWait::Received;
}

int RecordCount(ScreenKind kind)
{
    return kind == ScreenKind::FourLevel ? 16 : 8;
}

namespace {

CaptureEnd EndOf(RecordWait wait)
{
    switch (wait) {
    case RecordWait::Cancelled:
        return CaptureEnd::Cancelled;
    case RecordWait::QuitTaken:
        return CaptureEnd::QuitTaken;
    case RecordWait::PortGone:
        return CaptureEnd::PortGone;
    case RecordWait::Received:
    case RecordWait::Resync:
        break;
    }
    return CaptureEnd::Drawn;
}

} // namespace

void AddBandRows(const BandRecord &record, int b, ScreenPlanes &planes, CaptureProgress &progress)
{
    for (int j = 0; j < BandRows; ++j) {
        const int row = BandRows * b + j;
        const std::size_t rowStart = static_cast<std::size_t>(row) * PlaneRowBytes;
        for (int x = 0; x < ScreenWidth; ++x) {
            std::uint8_t &target = planes[rowStart + static_cast<std::size_t>(x / 8)];
            const std::uint8_t column = record[BandColumnsOffset + static_cast<std::size_t>(x)];
            target = static_cast<std::uint8_t>(target + ColumnBit(column, j, x % 8));
        }
        progress.rowAssembled(row);
    }
}

CaptureEnd CaptureScreen(ScreenKind kind, const std::string &portName, const CaptureContext &context,
                         const AnotherScreen &another)
{
    const PortOpening opening = OpenCapturePort(portName, context.configHome, context.ports);
    if (!opening.line) {
        context.progress.ended(CaptureEnd::PortUnavailable);
        return CaptureEnd::PortUnavailable;
    }
    return CaptureOnLine(kind, *opening.line, context, another);
}

namespace {

// Receives one screen's records into the planes, from its first record again
// after every resync; anything but Received ends the capture.
RecordWait ReceiveScreen(ScreenKind kind, CaptureLine &capture, ScreenPlanes &planes)
{
    BandRecord record{};
    planes.fill(0);
    int b = 0;
    while (b < RecordCount(kind)) {
        const RecordWait wait = ReadBandRecord(capture, record);
        if (wait == RecordWait::Resync) {
            planes.fill(0);
            b = 0;
            capture.progress.resynced();
            continue;
        }
        if (wait != RecordWait::Received)
            return wait;
        AddBandRows(record, b, planes, capture.progress);
        capture.progress.recordReceived(b);
        ++b;
    }
    if (kind == ScreenKind::TwoLevel)
        std::copy_n(planes.begin(), PlaneBytes, planes.begin() + PlaneBytes);
    return RecordWait::Received;
}

} // namespace

CaptureEnd CaptureOnLine(ScreenKind kind, SerialLine &line, const CaptureContext &context, const AnotherScreen &another)
{
    struct Closing
    {
        SerialLine &line;
        ~Closing() { line.close(); }
    } closing{line};
    CaptureLine capture{line, context.events, context.clock, context.progress};
    ScreenPlanes planes{};
    RecordWait wait = RecordWait::Received;
    for (int screen = 0;; ++screen) {
        wait = ReceiveScreen(kind, capture, planes);
        if (wait != RecordWait::Received)
            break;
        // The screen stands at its last record. What the device sent beyond
        // it is the next screen's start, read only if another follows; a
        // silence before it breaks no screen.
        capture.screenStarted = false;
        context.show(planes);
        context.progress.screenDrawn(screen);
        if (!another || !another())
            break;
    }
    line.close();
    const CaptureEnd end = EndOf(wait);
    context.progress.ended(end);
    return end;
}
