// SPDX-License-Identifier: MIT
#pragma once

#include "picture_checks.h"

#include <QImage>
#include <QString>

// Checks on the pictures the window saves, copies, drags or animates, at their
// scale. Apart from picture_checks.h: they need Qt's images, and the capture
// tests don't link Qt's GUI.

// Every pixel of `shown` is the bitmap's pixel under it, each screen pixel an
// exact scale x scale block: "" when so, else the first pixel that isn't.
inline QString ScaledDifference(const QImage &shown, const ImageBitmap &picture, int scale)
{
    const QSize expected(ImageBitmap::Width * scale, ImageBitmap::Height * scale);
    if (shown.size() != expected)
        return QStringLiteral("size %1 x %2, not %3 x %4")
            .arg(shown.width())
            .arg(shown.height())
            .arg(expected.width())
            .arg(expected.height());
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const Rgb colour = picture.pixel(x / scale, y / scale);
            if (shown.pixel(x, y) != qRgb(colour.red, colour.green, colour.blue))
                return QStringLiteral("pixel (%1, %2) is %3").arg(x).arg(y).arg(shown.pixel(x, y), 8, 16);
        }
    }
    return {};
}

inline QString ScaledDifference(const QImage &shown, const ScreenPlanes &planes, int scale)
{
    return ScaledDifference(shown, PictureOf(planes), scale);
}
