// SPDX-License-Identifier: MIT
#include "in_out_error.h"

#include "files.h"

#include <cerrno>
#include <utility>

EInOutError::EInOutError(int code, ErrorDetails details)
    : CommandError(Message(code), {}, std::move(details))
    , m_code(code)
{
}

std::string EInOutError::Message(int code)
{
    switch (code) {
    case FileNotFound:
        return "Fichier non trouvé";
    case PathNotFound:
        return "Nom de fichier incorrect";
    case TooManyOpenFiles:
        return "Trop de fichiers ouverts";
    case AccessDenied:
        return "Accès au fichier refusé";
    case InvalidDrive:
        return "Lecteur incorrect";
    case ReadBeyondEnd:
        return "Lecture au delà de la fin de fichier";
    case NotAFile:
        return "Ce n'est pas un fichier ordinaire";
    default:
        return "Erreur E/S " + std::to_string(code);
    }
}

int EInOutError::CodeFor(const FileFailure &failure)
{
    if (failure.notAFile)
        return NotAFile;
    switch (failure.error) {
    case ENOENT:
        return failure.folderMissing ? PathNotFound : FileNotFound;
    case ENOTDIR: // a part of the path is a file, not a folder
    case ENAMETOOLONG:
    case ELOOP: // symbolic links that never end in a file
        return PathNotFound;
    case EMFILE:
    case ENFILE:
        return TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:  // the file is on a read-only mount
    case EISDIR: // a folder, which can't be opened for writing
    case ETXTBSY:
        return AccessDenied;
    case ENXIO: // a device file whose device isn't there
    case ENODEV:
        return InvalidDrive;
    default:
        return OtherCauseBase + failure.error;
    }
}
