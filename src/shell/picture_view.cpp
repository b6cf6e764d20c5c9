// SPDX-License-Identifier: MIT
#include "picture_view.h"

#include <QImage>
#include <QPainter>

PictureView::PictureView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_bitmap.setChangeListener([this] { update(); });
}

void PictureView::paintEvent(QPaintEvent *)
{
    const QImage picture(m_bitmap.rgbData(), ImageBitmap::Width, ImageBitmap::Height,
                         static_cast<qsizetype>(ImageBitmap::BytesPerLine), QImage::Format_RGB888);
    QPainter painter(this);
    // Nearest neighbour at any device pixel ratio: never blend neighbouring pixels.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRectF(rect()), picture, QRectF(picture.rect()));
}
