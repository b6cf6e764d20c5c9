// SPDX-License-Identifier: MIT
#pragma once

#include "capture_window.h"

#include <string>
#include <vector>

// The main window's caption and Escape key, for tests.
class FakeCaptureWindow : public CaptureWindow
{
public:
    std::string caption() const override { return m_caption; }
    void setCaption(const std::string &text) override
    {
        if (text == m_caption)
            return;
        m_caption = text;
        captions.push_back(text);
    }
    bool takeCancelRequest() override
    {
        const bool requested = cancelRequested;
        cancelRequested = false;
        return requested;
    }

    bool cancelRequested = false;
    std::vector<std::string> captions; // every change, in order

private:
    std::string m_caption = "Form1";
};
