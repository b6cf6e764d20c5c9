// SPDX-License-Identifier: MIT
#include "picture_view.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

PictureView::PictureView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_bitmap.setChangeListener([this] { update(); });
}

void PictureView::setWholeScale(bool wholeScale)
{
    if (m_wholeScale == wholeScale)
        return;
    m_wholeScale = wholeScale;
    update();
}

QRectF PictureView::pictureRect() const
{
    if (!m_wholeScale)
        return rect();
    // Whole device pixels, so that on a high-density screen too every screen
    // pixel is a square block of one gray.
    const qreal ratio = devicePixelRatioF();
    const int deviceWidth = qRound(width() * ratio);
    const int deviceHeight = qRound(height() * ratio);
    const int scale = std::max(1, std::min(deviceWidth / ImageBitmap::Width, deviceHeight / ImageBitmap::Height));
    const int pictureWidth = ImageBitmap::Width * scale;
    const int pictureHeight = ImageBitmap::Height * scale;
    // The corner on a whole device pixel too.
    const double left = std::floor((deviceWidth - pictureWidth) / 2.0);
    const double top = std::floor((deviceHeight - pictureHeight) / 2.0);
    return {left / ratio, top / ratio, pictureWidth / ratio, pictureHeight / ratio};
}

void PictureView::paintEvent(QPaintEvent *)
{
    const QImage picture(m_bitmap.rgbData(), ImageBitmap::Width, ImageBitmap::Height,
                         static_cast<qsizetype>(ImageBitmap::BytesPerLine), QImage::Format_RGB888);
    QPainter painter(this);
    if (m_wholeScale)
        painter.fillRect(rect(), Qt::black);
    // Nearest neighbour at any device pixel ratio: never blend neighbouring pixels.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(pictureRect(), picture, QRectF(picture.rect()));
}
