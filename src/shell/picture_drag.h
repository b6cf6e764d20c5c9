// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QPoint>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class Files;
class ImageBitmap;
class QMimeData;
class QWidget;

// Dragging the picture out of its view: the picture at the chosen scale as
// image data, as PNG bytes, and as a PNG file for file managers. The files sit
// in a private temporary folder, made at the first drag, that goes when this
// does, at exit, or when the program is ended by exit() (a lost display).
class PictureDrag : public QObject
{
    Q_OBJECT

public:
    PictureDrag(QWidget &view, const ImageBitmap &picture, Files &files, std::function<int()> scale);
    ~PictureDrag() override;

    // What a drag carries now, its file written.
    std::unique_ptr<QMimeData> dragData();

    // Empty before the first drag.
    QString folder() const { return m_folder ? m_folder->path() : QString(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget &m_view;
    const ImageBitmap &m_picture;
    Files &m_files;
    std::function<int()> m_scale;
    std::unique_ptr<QTemporaryDir> m_folder;
    int m_drags = 0;
    QPoint m_pressedAt;
    bool m_pressed = false;
};
