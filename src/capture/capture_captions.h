// SPDX-License-Identifier: MIT
#pragma once

#include "capture_progress.h"

#include <string>

class CaptureWindow;

// The captions of a capture: the number of each row as it is set, "fini"
// once the picture is drawn, and for an end without a picture a word that
// says so, never a row number or "fini" left standing. A failed open leaves
// the caption alone.
inline constexpr char CaptionDrawn[] = "fini";
inline constexpr char CaptionCancelled[] = "annulé"; // Escape, or the program ending
inline constexpr char CaptionPortGone[] = "ligne coupée";

// One capture's progress in the main window's caption, and Escape there as
// its cancel. A resync puts back the caption from before the screen: the one
// before the capture, or "fini" after a screen of it.
class CaptionProgress : public CaptureProgress
{
public:
    // An Escape pressed before this capture began is not meant for it.
    explicit CaptionProgress(CaptureWindow &window);

    void rowAssembled(int row) override;
    void resynced() override;
    void screenDrawn(int screen) override;
    void ended(CaptureEnd end) override;
    bool cancelRequested() override;

private:
    CaptureWindow &m_window;
    std::string m_captionBefore;
};
