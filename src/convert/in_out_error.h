// SPDX-License-Identifier: MIT
#pragma once

#include "command_error.h"

#include <string>

struct FileFailure;

// A failed open or read of a screen file, with its numeric code:
//   2 file not found, 3 bad name or missing folder, 4 too many open files,
//   5 access denied, 15 bad drive, 100 fewer bytes than the record, 900 a
//   device, pipe or socket in place of a file.
// Other causes carry OtherCauseBase + errno, which can never meet those codes.
class EInOutError : public CommandError
{
public:
    static constexpr int FileNotFound = 2;
    static constexpr int PathNotFound = 3;
    static constexpr int TooManyOpenFiles = 4;
    static constexpr int AccessDenied = 5;
    static constexpr int InvalidDrive = 15;
    static constexpr int ReadBeyondEnd = 100;
    static constexpr int NotAFile = 900;
    static constexpr int OtherCauseBase = 1000;

    explicit EInOutError(int code, ErrorDetails details = {});

    int code() const { return m_code; }

    // "Fichier non trouvé", ..., or "Erreur E/S n" for any other code.
    static std::string Message(int code);

    // The code for a cause the system reported.
    static int CodeFor(const FileFailure &failure);

private:
    int m_code = 0;
};
