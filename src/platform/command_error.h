// SPDX-License-Identifier: MIT
#pragma once

#include "file_name_text.h"
#include "system_error_text.h"

#include <cerrno>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// What the user may want to know beyond the message: the file involved (bytes,
// as the file system spells it), the cause in plain English and, where one
// applies, what to do instead. Any part may be empty.
struct ErrorDetails
{
    std::string path;
    std::string cause;
    std::string hint;
    // The cause is the system's own words ("Is a directory"), which the
    // command line gives after the message.
    bool systemCause = false;
};

// A failure that ends a command. what() is the user's message in UTF-8, without
// the closing full stop that the error box adds. A message may name files: each
// "%s" of its pattern stands for the next of its file names, so that the window
// and the command line can each write the names their own way.
class CommandError : public std::runtime_error
{
public:
    explicit CommandError(const std::string &message)
        : std::runtime_error(message)
        , m_pattern(message)
    {
    }
    CommandError(std::string pattern, std::vector<std::string> fileNames, ErrorDetails details = {})
        : std::runtime_error(Fill(pattern, fileNames, FileNameText))
        , m_pattern(std::move(pattern))
        , m_fileNames(std::move(fileNames))
        , m_details(std::move(details))
    {
    }

    const ErrorDetails &details() const { return m_details; }

    // The message with each file name as `nameText` writes it.
    std::string text(std::string (*nameText)(const std::string &)) const
    {
        return Fill(m_pattern, m_fileNames, nameText);
    }

private:
    static std::string Fill(const std::string &pattern, const std::vector<std::string> &names,
                            std::string (*nameText)(const std::string &))
    {
        std::string text;
        std::size_t from = 0;
        for (const std::string &name : names) {
            const std::size_t at = pattern.find("%s", from);
            if (at == std::string::npos)
                break;
            text.append(pattern, from, at - from).append(nameText(name));
            from = at + 2;
        }
        return text.append(pattern, from);
    }

    std::string m_pattern;
    std::vector<std::string> m_fileNames;
    ErrorDetails m_details;
};

// Memory that ran out, in the words of the other failed commands, the
// system's words for the cause after it: "Mémoire insuffisante. (Cannot
// allocate memory)". Made before it may be needed, when there may be no
// memory left to make it.
inline CommandError OutOfMemoryError()
{
    return {"Mémoire insuffisante", {}, {{}, SystemErrorText(ENOMEM), {}, true}};
}
