// SPDX-License-Identifier: MIT
#pragma once

#include "image_bitmap.h"
#include "screen_planes.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

// Checks on the window's picture shared by the tests.

inline ImageBitmap PictureOf(const ScreenPlanes &planes)
{
    ImageBitmap picture;
    RenderPlanes(planes, picture);
    return picture;
}

// Every pixel's bytes, for comparing two pictures whole.
inline QByteArray PixelsOf(const ImageBitmap &picture)
{
    return {reinterpret_cast<const char *>(picture.rgbData()), static_cast<qsizetype>(ImageBitmap::ByteCount)};
}

// The gray level a palette colour stands for, or -1 for any other colour.
inline int LevelOf(Rgb colour)
{
    for (std::size_t level = 0; level < GrayPalette.size(); ++level) {
        if (GrayPalette[level] == colour)
            return static_cast<int>(level);
    }
    return -1;
}

// "" when every pixel shows the level expected of it, else the first that doesn't.
inline QString PictureDifference(const ImageBitmap &picture, const std::function<int(int x, int y)> &expectedLevel)
{
    for (int y = 0; y < ScreenHeight; ++y) {
        for (int x = 0; x < ScreenWidth; ++x) {
            const int expected = expectedLevel(x, y);
            const int shown = LevelOf(picture.pixel(x, y));
            if (shown != expected)
                return QStringLiteral("pixel (%1, %2) is level %3, not %4").arg(x).arg(y).arg(shown).arg(expected);
        }
    }
    return {};
}

// True while the picture is still the blank one of the start.
inline bool Untouched(const ImageBitmap &picture)
{
    for (int y = 0; y < ScreenHeight; ++y) {
        for (int x = 0; x < ScreenWidth; ++x) {
            if (!(picture.pixel(x, y) == ImageBitmap::StartColour))
                return false;
        }
    }
    return true;
}

// Runs `action` from the event loop once `ready` holds.
inline void When(const std::function<bool()> &ready, const std::function<void()> &action)
{
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, ready, action] {
        if (!ready())
            return;
        timer->stop();
        timer->deleteLater();
        action();
    });
    timer->start();
}
