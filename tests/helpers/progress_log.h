// SPDX-License-Identifier: MIT
#pragma once

#include "capture_progress.h"

#include <string>
#include <vector>

// A capture's progress written down as words, passed on to another progress
// (the captions, say): "record 3", "resync", "drawn 0", "end Drawn". Rows are left to
// the captions.
class ProgressLog : public CaptureProgress
{
public:
    ProgressLog(std::vector<std::string> &log, CaptureProgress &next)
        : m_log(log)
        , m_next(next)
    {
    }

    void rowAssembled(int row) override { m_next.rowAssembled(row); }
    void recordReceived(int record) override
    {
        m_log.push_back("record " + std::to_string(record));
        m_next.recordReceived(record);
    }
    void resynced() override
    {
        m_log.emplace_back("resync");
        m_next.resynced();
    }
    void screenDrawn(int screen) override
    {
        m_log.push_back("drawn " + std::to_string(screen));
        m_next.screenDrawn(screen);
    }
    void ended(CaptureEnd end) override
    {
        m_log.push_back("end " + Name(end));
        m_next.ended(end);
    }
    bool cancelRequested() override { return m_next.cancelRequested(); }

    static std::string Name(CaptureEnd end)
    {
        switch (end) {
        case CaptureEnd::Drawn:
            return "Drawn";
        case CaptureEnd::PortUnavailable:
            return "PortUnavailable";
        case CaptureEnd::Cancelled:
            return "Cancelled";
        case CaptureEnd::QuitTaken:
            return "QuitTaken";
        case CaptureEnd::PortGone:
            return "PortGone";
        }
        return "?";
    }

    // "record FROM" to "record TO", for the expected logs.
    static std::vector<std::string> Records(int from, int to)
    {
        std::vector<std::string> records;
        for (int b = from; b <= to; ++b)
            records.push_back("record " + std::to_string(b));
        return records;
    }

private:
    std::vector<std::string> &m_log;
    CaptureProgress &m_next;
};
