// SPDX-License-Identifier: MIT
#pragma once

#include "live_view.h"
#include "picture_file.h"
#include "screen_capture.h"

#include <optional>
#include <span>
#include <string>

// What corvane-capture was asked to do.
struct CaptureOptions
{
    enum class Action { Capture, Help, Version };

    Action action = Action::Capture;
    ScreenKind kind = ScreenKind::FourLevel;
    std::string port = "com2"; // "com1".."com4", as in the window, or a device path
    std::string output;        // empty only with --serve: nothing written
    PictureFormat format = PictureFormat::Bmp;
    int scale = 1;
    std::optional<double> timeoutSeconds; // none: wait until interrupted, the whole run
    // Screens on one open of the port: none, one written as `output`; 0 until
    // stopped; else that many, written as numbered files after `output`.
    std::optional<int> count;
    // With --count and a GIF, the screens make one animation, each shown this long.
    double frameSeconds = 1;
    // --serve: the screens served live there as they come, until stopped.
    std::optional<LiveViewAddress> serve;
};

// Whether the screens of the run make one animation: --count with a GIF.
bool Animates(const CaptureOptions &options);

// The name of screen `number` (from 1) of a --count run: "shot.png" gives
// "shot-0001.png", "shot-0002.png"…; a name without an extension gets none.
std::string NumberedOutput(const std::string &output, int number);

// Whether a --port value names a device by its path rather than as comN.
bool IsDevicePath(const std::string &port);

// Throws UsageError.
CaptureOptions ParseCaptureOptions(std::span<const std::string> arguments);

std::string CaptureHelp();
