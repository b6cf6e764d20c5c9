// SPDX-License-Identifier: MIT
#pragma once

// How a capture ended.
enum class CaptureEnd {
    Drawn,
    PortUnavailable,
    Cancelled, // asked for: Escape, a signal, a time-out
    QuitTaken, // the program is ending
    PortGone,  // nothing more can come
};

// What a capture tells the one who started it while it runs, and the one
// thing it asks: whether to cancel. The window shows it in its caption, the
// command-line tool on its progress line.
class CaptureProgress
{
public:
    virtual ~CaptureProgress() = default;

    // Buffer row `row` has been set: 0 to 127, a four-level capture counting
    // its second plane's rows on from 64.
    virtual void rowAssembled(int row) { static_cast<void>(row); }

    // Record `record` (0 to 15) is in, its eight rows set.
    virtual void recordReceived(int record) { static_cast<void>(record); }

    // A resync: the line went quiet in the middle of a screen, everything
    // received of it is dropped, and the capture waits for a screen from its
    // first record.
    virtual void resynced() {}

    // Screen `screen` (from 0) is drawn; a capture of several screens keeps
    // its line open for the next.
    virtual void screenDrawn(int screen) { static_cast<void>(screen); }

    // The port is closed; Drawn: after the screen last drawn. Called once.
    virtual void ended(CaptureEnd end) { static_cast<void>(end); }

    // Asked before every read while the capture waits; true ends it (Cancelled).
    virtual bool cancelRequested() { return false; }
};
