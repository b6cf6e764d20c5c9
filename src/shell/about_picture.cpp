// SPDX-License-Identifier: MIT
#include "about_picture.h"

#include <QPainter>

AboutPicture::AboutPicture(const QPixmap &picture, QWidget *parent)
    : QWidget(parent)
    , m_picture(picture)
{
}

void AboutPicture::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // The target is in logical pixels: at screen ratio 2, a 100-pixel-wide picture of ratio 1
    // covers 200 screen pixels.
    painter.drawPixmap(QRect(QPoint(0, 0), m_picture.deviceIndependentSize().toSize()), m_picture);
}
