// SPDX-License-Identifier: MIT
#include "capture_captions.h"

#include "capture_window.h"

CaptionProgress::CaptionProgress(CaptureWindow &window)
    : m_window(window)
    , m_captionBefore(window.caption())
{
    m_window.takeCancelRequest();
}

void CaptionProgress::rowAssembled(int row)
{
    m_window.setCaption(std::to_string(row));
}

void CaptionProgress::resynced()
{
    m_window.setCaption(m_captionBefore);
}

void CaptionProgress::screenDrawn(int /*screen*/)
{
    m_window.setCaption(CaptionDrawn);
    // A screen that breaks off after it puts "fini" back.
    m_captionBefore = CaptionDrawn;
}

void CaptionProgress::ended(CaptureEnd end)
{
    switch (end) {
    case CaptureEnd::Drawn: // "fini" since the last screen was drawn
    case CaptureEnd::PortUnavailable:
        break;
    case CaptureEnd::Cancelled:
    case CaptureEnd::QuitTaken:
        m_window.setCaption(CaptionCancelled);
        break;
    case CaptureEnd::PortGone:
        m_window.setCaption(CaptionPortGone);
        break;
    }
}

bool CaptionProgress::cancelRequested()
{
    return m_window.takeCancelRequest();
}
