// SPDX-License-Identifier: MIT
// A byte stream cut into arbitrary reads (empty ones among them) gives the same
// planes as the same stream in one piece, and never a bit beyond column 130.
#include "capture_progress.h"
#include "fake_clock.h"
#include "fake_event_loop.h"
#include "fake_serial_line.h"
#include "screen_capture.h"
#include "screen_planes.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <vector>

namespace {

// Runs one record loop twice, each time on a new fake device: over the input's pieces, then over
// the same bytes joined. Both runs must agree, and the joined run is also checked against the
// stream's length and the row layout. A failed check aborts, which libFuzzer reports as a crash.
void Require(bool condition)
{
    if (!condition)
        std::abort();
}

struct Assembled
{
    ScreenPlanes planes{};
    int records = 0;
    // Stays Received when every record asked for arrived; otherwise it holds the result that
    // stopped the loop.
    RecordWait end = RecordWait::Received;
};

// The capture's loop over its records, on a device that goes away once all
// its bytes are read.
Assembled Assemble(std::deque<FakeDevice::Delivery> deliveries, int recordCount)
{
    auto device = std::make_shared<FakeDevice>();
    device->deliveries = std::move(deliveries);
    device->goneWhenDrained = true;
    device->open = true;
    FakeSerialLine line(device);
    FakeEventLoop events;
    FakeClock clock;
    CaptureProgress progress;
    CaptureLine capture{line, events, clock, progress};

    Assembled result;
    BandRecord record{};
    for (int b = 0; b < recordCount; ++b) {
        result.end = ReadBandRecord(capture, record);
        // Leaves before AddBandRows, so an incomplete record never reaches the planes.
        if (result.end != RecordWait::Received)
            break;
        AddBandRows(record, b, result.planes, progress);
        ++result.records;
    }
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const int recordCount = input.ConsumeBool() ? 16 : 8;

    std::deque<FakeDevice::Delivery> pieces;
    std::vector<std::uint8_t> stream;
    while (input.remaining_bytes() > 0) {
        FakeDevice::Delivery piece;
        // Drawing a length uses up input too, so the loop ends even if every piece is empty. A
        // length beyond what remains gives a shorter piece.
        const auto length = input.ConsumeIntegralInRange<std::size_t>(0, 2 * BandRecordBytes);
        piece.bytes = input.ConsumeBytes<std::uint8_t>(length);
        stream.insert(stream.end(), piece.bytes.begin(), piece.bytes.end());
        pieces.push_back(std::move(piece));
    }

    const Assembled cut = Assemble(std::move(pieces), recordCount);
    const Assembled whole = Assemble({{stream}}, recordCount);

    Require(cut.planes == whole.planes);
    Require(cut.records == whole.records);
    Require(cut.end == whole.end);
    // Only whole records count: bytes for two and a half give 2, and bytes for twenty give
    // recordCount.
    const std::size_t expected =
        std::min<std::size_t>(stream.size() / BandRecordBytes, static_cast<std::size_t>(recordCount));
    Require(static_cast<std::size_t>(whole.records) == expected);
    // Covers the rows of both planes. Columns 128 to 130 are bits 0 to 2 of a row's last byte, so
    // the mask 0xF8 picks the five bits past the edge.
    for (std::size_t row = 0; row < 2 * PlaneBytes / PlaneRowBytes; ++row)
        Require((whole.planes[row * PlaneRowBytes + PlaneRowBytes - 1] & 0xF8) == 0);
    return 0;
}
