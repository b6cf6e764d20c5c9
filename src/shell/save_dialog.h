// SPDX-License-Identifier: MIT
#pragma once

#include "picture_file.h"
#include "qt_lazy_dialog.h"

#include <QFileDialog>
#include <QString>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class QtEventLoop;
class QWidget;

// Qt's save dialog for pictures of the formats given, the first the default:
// it asks before it replaces a file, lists the formats, gives a name without
// an extension the listed format's, and, where Qt's closes on any name, stays
// open on a name of another type, with a message that names those it takes:
// "Type d'image inconnu « .jpg » : choisissez .png, .bmp ou .gif.".
class PictureTypeDialog : public QFileDialog
{
public:
    PictureTypeDialog(QWidget *parent, QtEventLoop &events, std::span<const PictureFormat> formats);

    // The format a name asks for: its extension's, or the listed format's;
    // nothing for another extension.
    std::optional<PictureFormat> formatOf(const QString &name) const;

    void accept() override;

private:
    PictureFormat listedFormat() const;
    void fitColumns();

    QtEventLoop &m_events;
    std::vector<PictureFormat> m_formats;
};

// Where a picture goes and in which format.
struct PictureTarget
{
    std::string fileName; // bytes, as the file system spells them
    PictureFormat format = PictureFormat::Png;
};

// "Save picture as…" on Qt's own file dialog: PNG, BMP or GIF, asking before it
// replaces a file, starting in the folder last saved to in this run (the
// current folder the first time). The typed extension decides the type; a
// name without one gets the listed type's, and any other extension is refused
// with a message while the dialog stays open.
class SaveDialog
{
public:
    SaveDialog(QWidget *window, QtEventLoop &events);
    ~SaveDialog();

    // Shows the dialog with `suggested` in its name field; nothing on Cancel
    // or when the program is ending.
    std::optional<PictureTarget> execute(const QString &suggested);

    // The folder the next showing starts in.
    QString folder() const;
    // Starts the next showing in `folder`; empty: the current folder.
    void startIn(const QString &folder) { m_lastFolder = folder; }

private:
    QtEventLoop &m_events;
    QtLazyDialog<PictureTypeDialog> m_dialog;
    QString m_lastFolder;
};
