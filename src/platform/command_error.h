#pragma once

#include <stdexcept>
#include <string>
#include <utility>

// What the user may want to know beyond the message: the file involved, the
// cause in plain English and, where one applies, what to do instead. Any part
// may be empty.
struct ErrorDetails
{
    std::string path;
    std::string cause;
    std::string hint;
};

// A failure that ends a command. what() is the user's message in UTF-8, without
// the closing full stop that the error box adds.
class CommandError : public std::runtime_error
{
public:
    explicit CommandError(const std::string &message, ErrorDetails details = {})
        : std::runtime_error(message)
        , m_details(std::move(details))
    {
    }

    const ErrorDetails &details() const { return m_details; }

private:
    ErrorDetails m_details;
};
