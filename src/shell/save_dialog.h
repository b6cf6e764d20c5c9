// SPDX-License-Identifier: MIT
#pragma once

#include "picture_file.h"

#include <QFileDialog>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QtEventLoop;
class QWidget;

// Qt's save dialog closes on any name; this one stays open on a name whose
// picture type it can't write, with a message that names those it can:
// "Type d'image inconnu « .jpg » : choisissez .png, .bmp ou .gif.".
class PictureTypeDialog : public QFileDialog
{
public:
    PictureTypeDialog(QWidget *parent, QtEventLoop &events, std::function<bool(const QString &)> writable,
                      QString choices);

    void accept() override;

private:
    QtEventLoop &m_events;
    std::function<bool(const QString &)> m_writable;
    QString m_choices;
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
    QFileDialog &fileDialog();

    QWidget *m_window = nullptr;
    QtEventLoop &m_events;
    std::unique_ptr<QFileDialog> m_dialog;
    QString m_lastFolder;
};
