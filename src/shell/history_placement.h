// SPDX-License-Identifier: MIT
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where the top-left corner of a window's frame of size `frame` goes beside
// the frame `beside`, both in screen coordinates, on the screen's `available`
// area: to its right where the screen has room, else to its left, else below
// it, else above it, keeping the top edges (or, below and above, the left
// edges) in line as far as the screen allows. Never over it: with room
// nowhere, to its right all the same, partly off the screen.
QPoint PlaceBeside(const QRect &beside, const QSize &frame, const QRect &available);
