// SPDX-License-Identifier: MIT
#pragma once

#include "image_bitmap.h"

#include <QWidget>

// The window's picture: ImageBitmap shown stretched over the whole widget, width and height
// scaled independently, each target pixel taking one source pixel.
class PictureView : public QWidget
{
    Q_OBJECT

public:
    explicit PictureView(QWidget *parent = nullptr);

    ImageBitmap &bitmap() { return m_bitmap; }
    const ImageBitmap &bitmap() const { return m_bitmap; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ImageBitmap m_bitmap;
};
