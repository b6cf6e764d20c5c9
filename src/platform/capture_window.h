// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// The main window as a capture sees it: the caption is its status line, and
// the user can ask a waiting capture to stop (Escape in the main window).
class CaptureWindow
{
public:
    virtual ~CaptureWindow() = default;

    virtual std::string caption() const = 0;
    // Shown in the title bar at once.
    virtual void setCaption(const std::string &text) = 0;

    // True once for each stop the user asked for since the last call.
    virtual bool takeCancelRequest() = 0;
};
