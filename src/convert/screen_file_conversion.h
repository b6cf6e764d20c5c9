#pragma once

class Files;
class ImageBitmap;
class OpenDialog;

enum class ScreenFileKind {
    Gray, // GrayScreenFile, four levels
    Mono, // MonoScreenFile, two levels
};

// One conversion command: choose a screen file in the dialog, read it, show it
// in the picture and write the picture as a BMP file beside it. Cancel ends it
// quietly. Failures to open or read throw EInOutError before anything is drawn;
// a failed save throws after the new picture is drawn.
void ConvertScreenFile(ScreenFileKind kind, OpenDialog &dialog, Files &files, ImageBitmap &bitmap);
