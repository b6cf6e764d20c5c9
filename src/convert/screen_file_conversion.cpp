// SPDX-License-Identifier: MIT
#include "screen_file_conversion.h"

#include "command_error.h"
#include "files.h"
#include "image_bitmap.h"
#include "open_dialog.h"
#include "picture_file.h"
#include "screen_file.h"

// Converts one screen file into a BMP picture beside it, and supplies the reading and the
// source-as-output error that the animation uses too. The dialog command only picks a name and
// hands it on. From there the order matters: read, check the output name, show, render, save, so
// that an unreadable or refused source ends in an exception before its screen is shown.
ScreenPlanes ReadScreenFile(ScreenKind kind, Files &files, const std::string &source, OpenAccess access)
{
    return kind == ScreenKind::FourLevel ? PlanesOf(ReadGrayScreenFile(files, source, access))
                                         : PlanesOf(ReadMonoScreenFile(files, source, access));
}

CommandError SourceAsOutputError(const std::string &output, const std::string &formatName)
{
    // The %s stays in the text, and the output name travels beside it as its argument.
    return {"Le fichier " + formatName + " %s remplacerait le fichier source",
            {output},
            {output, "the picture would be written over the screen file it comes from", {}}};
}

void RefuseSourceAsOutput(Files &files, const std::string &source, const std::string &output,
                          const std::string &formatName)
{
    if (files.sameFile(source, output))
        throw SourceAsOutputError(output, formatName);
}

void ConvertScreenFile(ScreenKind kind, OpenDialog &dialog, Files &files, const ShowScreen &show)
{
    dialog.setFileName("*.GRB");
    if (!dialog.execute())
        return;
    ConvertNamedScreenFile(kind, dialog.fileName(), files, show);
}

void ConvertNamedScreenFile(ScreenKind kind, const std::string &source, Files &files, const ShowScreen &show)
{
    // No access is given, so the default asks for writing too, and a file that may only be read
    // fails here.
    const ScreenPlanes planes = ReadScreenFile(kind, files, source);

    // A source already named .BMP, or a link between the two names, would be
    // overwritten by its own picture: refuse before anything is drawn or written.
    const std::string output = BitmapFileName(source);
    RefuseSourceAsOutput(files, source, output);

    show(planes);
    ImageBitmap picture;
    RenderPlanes(planes, picture);
    SaveImageToFile(picture, output, files);
}
