// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// A modal file-open dialog. File names are bytes, as the file system spells them.
class OpenDialog
{
public:
    virtual ~OpenDialog() = default;

    // What the file-name field shows when the dialog opens: a name, or a pattern
    // such as "*.GRB" that also chooses which files are listed.
    virtual void setFileName(const std::string &name) = 0;

    // After OK, the full path of the chosen file; otherwise what was set.
    virtual std::string fileName() const = 0;

    // Shows the dialog and waits. True on OK; false on Cancel, or when the program
    // is ending.
    virtual bool execute() = 0;
};
