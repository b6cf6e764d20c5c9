#pragma once

#include <stdexcept>
#include <string>

// A failure that ends a command. what() is the user's message in UTF-8, without
// the closing full stop that the error box adds.
class CommandError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
