// SPDX-License-Identifier: MIT
#pragma once

#include "screen.h"
#include "screen_planes.h"

// The planes of a simulated screen; read as two-level, its plane 0 stands for both.
inline ScreenPlanes PlanesOf(const sim::Screen &screen, bool twoLevel = false)
{
    ScreenPlanes planes{};
    const bool onePlane = twoLevel || screen.planeCount == 1;
    for (std::size_t i = 0; i < sim::PlaneBytes; ++i) {
        planes[i] = screen.planes[i];
        planes[PlaneBytes + i] = screen.planes[onePlane ? i : sim::PlaneBytes + i];
    }
    return planes;
}
