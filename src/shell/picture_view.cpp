// SPDX-License-Identifier: MIT
#include "picture_view.h"

#include <QImage>
#include <QPainter>

#include <cmath>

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
    // Stretched over the screen pixels the view covers, not over its size in
    // Qt's pixels: at a fractional scale those end within a screen pixel, and
    // the last column and row would be drawn part-way.
    const qreal ratio = devicePixelRatioF();
    const QPointF origin = QPointF(mapTo(window(), QPoint(0, 0))) * ratio;
    const QPointF end = QPointF(mapTo(window(), QPoint(width(), height()))) * ratio;
    const QPointF first(std::round(origin.x()), std::round(origin.y()));
    const QPointF last(std::round(end.x()), std::round(end.y()));
    painter.scale(1 / ratio, 1 / ratio);
    const QPointF size = last - first;
    painter.drawImage(QRectF(first - origin, QSizeF(size.x(), size.y())), picture, QRectF(picture.rect()));
}
