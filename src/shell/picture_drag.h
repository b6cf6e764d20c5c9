// SPDX-License-Identifier: MIT
#pragma once

#include "screen_planes.h"

#include <QObject>
#include <QPoint>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Files;
class ImageBitmap;
class QImage;
class QMimeData;
class QWidget;

// A picture file dragged out of the program: its bytes as data of its type,
// and the file itself for file managers. The files sit in a private temporary
// folder, made at the first drag, that goes when this does, at exit, or when
// the program is ended by exit() (a lost display).
class DragFolder
{
public:
    explicit DragFolder(Files &files);
    ~DragFolder();
    DragFolder(const DragFolder &) = delete;
    DragFolder &operator=(const DragFolder &) = delete;

    // What a drag of `file`, of MIME type `type`, carries, the file written
    // as "screen-N.`suffix`"; `image` as image data too unless it is null.
    std::unique_ptr<QMimeData> carry(const std::vector<std::uint8_t> &file, const QString &type, const QString &suffix,
                                     const QImage &image);

    // Empty before the first drag.
    QString path() const { return m_folder ? m_folder->path() : QString(); }

private:
    Files &m_files;
    std::unique_ptr<QTemporaryDir> m_folder;
    int m_drags = 0;
};

// The picture at `scale`, as it is copied.
QImage ScaledImage(const ImageBitmap &picture, int scale);

// Dragging the picture out of its view: the picture at the chosen scale as
// image data, as PNG bytes, and as a PNG file.
class PictureDrag : public QObject
{
    Q_OBJECT

public:
    // The PNG is made from `screen` where there is one, else from the picture.
    PictureDrag(QWidget &view, const ImageBitmap &picture, const std::optional<ScreenPlanes> &screen, Files &files,
                std::function<int()> scale);

    // What a drag carries now, its file written.
    std::unique_ptr<QMimeData> dragData();

    // Empty before the first drag.
    QString folder() const { return m_folder.path(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget &m_view;
    const ImageBitmap &m_picture;
    const std::optional<ScreenPlanes> &m_screen;
    std::function<int()> m_scale;
    DragFolder m_folder;
    QPoint m_pressedAt;
    bool m_pressed = false;
};
