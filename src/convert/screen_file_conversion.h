// SPDX-License-Identifier: MIT
#pragma once

#include "files.h"
#include "screen_planes.h"
#include "show_screen.h"

#include <string>

class CommandError;
class OpenDialog;

// The planes of a screen file read as the kind says. Throws EInOutError.
ScreenPlanes ReadScreenFile(ScreenKind kind, Files &files, const std::string &source,
                            OpenAccess access = OpenAccess::ReadWrite);

// "Le fichier BMP OUTPUT remplacerait le fichier source".
CommandError SourceAsOutputError(const std::string &output, const std::string &formatName);

// Throws SourceAsOutputError when both names lead to the same file.
void RefuseSourceAsOutput(Files &files, const std::string &source, const std::string &output,
                          const std::string &formatName = "BMP");

// One conversion command: choose a screen file in the dialog, read it, show it
// and write its picture as a BMP file beside it. Cancel ends it quietly.
// Failures to open or read throw EInOutError before anything is shown; a
// failed save throws after the screen is shown.
void ConvertScreenFile(ScreenKind kind, OpenDialog &dialog, Files &files, const ShowScreen &show);

// The same conversion of a file already chosen.
void ConvertNamedScreenFile(ScreenKind kind, const std::string &source, Files &files, const ShowScreen &show);
