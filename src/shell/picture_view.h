// SPDX-License-Identifier: MIT
#pragma once

#include "image_bitmap.h"

#include <QWidget>

// The window's picture: ImageBitmap shown stretched over the whole widget, width and height
// scaled independently, each target pixel taking one source pixel. Full screen, it is shown
// instead at the largest whole scale that fits, centred on black.
class PictureView : public QWidget
{
    Q_OBJECT

public:
    explicit PictureView(QWidget *parent = nullptr);

    ImageBitmap &bitmap() { return m_bitmap; }
    const ImageBitmap &bitmap() const { return m_bitmap; }

    void setWholeScale(bool wholeScale);
    // After "Fit window to scale": while the view covers the picture at that
    // scale to within a screen pixel (Qt's pixels end within one at a
    // fractional factor), it is drawn at exactly that scale from the corner.
    void setFittedScale(int scale);
    bool wholeScale() const { return m_wholeScale; }
    // Where the picture is drawn, in the widget's coordinates.
    QRectF pictureRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Where the picture is drawn, in screen pixels from the widget's corner.
    QRectF deviceTarget() const;

    ImageBitmap m_bitmap;
    bool m_wholeScale = false;
    int m_fittedScale = 0;
};
