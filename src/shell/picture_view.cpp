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

void PictureView::setFittedScale(int scale)
{
    m_fittedScale = scale;
    update();
}

QRectF PictureView::pictureRect() const
{
    const QRectF target = deviceTarget();
    const qreal ratio = devicePixelRatioF();
    return {target.topLeft() / ratio, target.size() / ratio};
}

QRectF PictureView::deviceTarget() const
{
    // The screen pixels the view covers, not its size in Qt's pixels: at a
    // fractional scale those end within a screen pixel, and the last column
    // and row would be drawn part-way.
    const qreal ratio = devicePixelRatioF();
    const QPointF origin = QPointF(mapTo(window(), QPoint(0, 0))) * ratio;
    const QPointF end = QPointF(mapTo(window(), QPoint(width(), height()))) * ratio;
    const QPointF first(std::round(origin.x()), std::round(origin.y()));
    const QPointF last(std::round(end.x()), std::round(end.y()));
    const QRectF covered(first - origin, QSizeF(last.x() - first.x(), last.y() - first.y()));
    if (!m_wholeScale) {
        const QSizeF fitted(ImageBitmap::Width * m_fittedScale, ImageBitmap::Height * m_fittedScale);
        const QSizeF spare = covered.size() - fitted;
        if (m_fittedScale > 0 && spare.width() >= 0 && spare.width() <= 1 && spare.height() >= 0 && spare.height() <= 1)
            return {covered.topLeft(), fitted};
        return covered;
    }
    // Whole screen pixels, so that on a high-density screen too every pixel
    // of the picture is a square block of one gray, its corner on a screen pixel.
    const int coveredWidth = qRound(covered.width());
    const int coveredHeight = qRound(covered.height());
    const int scale = std::max(1, std::min(coveredWidth / ImageBitmap::Width, coveredHeight / ImageBitmap::Height));
    const int pictureWidth = ImageBitmap::Width * scale;
    const int pictureHeight = ImageBitmap::Height * scale;
    const QPointF corner(std::floor((coveredWidth - pictureWidth) / 2.0),
                         std::floor((coveredHeight - pictureHeight) / 2.0));
    return {covered.topLeft() + corner, QSizeF(pictureWidth, pictureHeight)};
}

void PictureView::paintEvent(QPaintEvent *)
{
    const QImage picture(m_bitmap.rgbData(), ImageBitmap::Width, ImageBitmap::Height,
                         static_cast<qsizetype>(ImageBitmap::BytesPerLine), QImage::Format_RGB888);
    QPainter painter(this);
    const QRectF target = deviceTarget();
    // Whole scale or fitted, the picture may leave a row or column beside it.
    if (m_wholeScale || m_fittedScale > 0)
        painter.fillRect(rect(), Qt::black);
    // Nearest neighbour at any device pixel ratio: never blend neighbouring pixels.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const qreal ratio = devicePixelRatioF();
    painter.scale(1 / ratio, 1 / ratio);
    painter.drawImage(target, picture, QRectF(picture.rect()));
}
