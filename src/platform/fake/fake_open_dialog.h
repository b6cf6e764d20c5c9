// SPDX-License-Identifier: MIT
#pragma once

#include "open_dialog.h"

#include <optional>
#include <string>
#include <vector>

// Answers each showing with the next of its answers: a full path for OK,
// std::nullopt for Cancel. Remembers what its file-name field showed each time.
class FakeOpenDialog : public OpenDialog
{
public:
    void answer(std::optional<std::string> path) { m_answers.push_back(std::move(path)); }

    void setFileName(const std::string &name) override { m_fileName = name; }
    std::string fileName() const override { return m_fileName; }

    bool execute() override
    {
        m_shownWith.push_back(m_fileName);
        if (m_next >= m_answers.size())
            return false;
        const std::optional<std::string> &path = m_answers[m_next++];
        if (!path)
            return false;
        m_fileName = *path;
        return true;
    }

    const std::vector<std::string> &shownWith() const { return m_shownWith; }

private:
    std::vector<std::optional<std::string>> m_answers;
    std::size_t m_next = 0;
    std::string m_fileName;
    std::vector<std::string> m_shownWith;
};
