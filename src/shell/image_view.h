// SPDX-License-Identifier: MIT
#pragma once

#include "image_bitmap.h"

#include <QWidget>

// Image1: shows ImageBitmap stretched over the whole widget, width and height
// scaled independently, each target pixel taking one source pixel.
class ImageView : public QWidget
{
    Q_OBJECT

public:
    explicit ImageView(QWidget *parent = nullptr);

    ImageBitmap &bitmap() { return m_bitmap; }
    const ImageBitmap &bitmap() const { return m_bitmap; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ImageBitmap m_bitmap;
};
