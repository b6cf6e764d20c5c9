#include "screen_capture.h"

#include "capture_window.h"
#include "event_loop.h"
#include "image_bitmap.h"
#include "serial_line.h"
#include "serial_port.h"

#include <algorithm>
#include <memory>

std::uint8_t ColumnBit(std::uint8_t c, int j, int s)
{
    const unsigned bit = (static_cast<unsigned>(c) >> static_cast<unsigned>(j)) & 1U;
    return static_cast<std::uint8_t>(bit << static_cast<unsigned>(s % 8));
}

RecordWait ReadBandRecord(SerialLine &port, BandRecord &record, EventLoop &events, CaptureWindow &window)
{
    std::size_t received = 0;
    while (received < BandRecordBytes) {
        events.processPendingEvents();
        if (events.quitRequested())
            return RecordWait::QuitTaken;
        if (window.takeCancelRequest())
            return RecordWait::Cancelled;
        // Bytes that came with a line error count all the same; a damaged byte
        // goes into the picture as it came.
        const SerialRead got = port.read(record.data() + received, BandRecordBytes - received);
        received += std::min(got.count, BandRecordBytes - received);
        if (got.count == 0) {
            if (port.gone())
                return RecordWait::PortGone;
            events.waitForEvents(CaptureWaitMilliseconds);
        }
    }
    return RecordWait::Received;
}

int RecordCount(CaptureKind kind)
{
    return kind == CaptureKind::FourLevel ? 16 : 8;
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
        break;
    }
    return CaptureEnd::Drawn;
}

} // namespace

void AddBandRows(const BandRecord &record, int b, ScreenPlanes &planes, CaptureWindow &window)
{
    for (int j = 0; j < BandRows; ++j) {
        const int row = BandRows * b + j;
        window.setCaption(std::to_string(row));
        const std::size_t rowStart = static_cast<std::size_t>(row) * PlaneRowBytes;
        for (int x = 0; x < ScreenWidth; ++x) {
            std::uint8_t &target = planes[rowStart + static_cast<std::size_t>(x / 8)];
            const std::uint8_t column = record[BandColumnsOffset + static_cast<std::size_t>(x)];
            target = static_cast<std::uint8_t>(target + ColumnBit(column, j, x % 8));
        }
    }
}

CaptureEnd CaptureScreen(CaptureKind kind, const std::string &portName, const CaptureContext &context)
{
    const PortOpening opening = OpenCapturePort(portName, context.ports);
    if (!opening.line)
        return CaptureEnd::PortUnavailable;
    return CaptureOnLine(kind, *opening.line, context);
}

CaptureEnd CaptureOnLine(CaptureKind kind, SerialLine &port, const CaptureContext &context)
{
    const std::string captionBefore = context.window.caption();
    // An Escape pressed before this capture began is not meant for it.
    context.window.takeCancelRequest();

    ScreenPlanes planes{};
    BandRecord record{};
    for (int b = 0; b < RecordCount(kind); ++b) {
        const RecordWait wait = ReadBandRecord(port, record, context.events, context.window);
        if (wait != RecordWait::Received) {
            port.close();
            context.window.setCaption(captionBefore);
            return EndOf(wait);
        }
        AddBandRows(record, b, planes, context.window);
    }
    // Whatever the device sent beyond the last record is dropped here, unread.
    port.close();
    if (kind == CaptureKind::TwoLevel)
        std::copy_n(planes.begin(), PlaneBytes, planes.begin() + PlaneBytes);
    context.window.setCaption("fini");
    RenderPlanes(planes, context.image);
    return CaptureEnd::Drawn;
}
