// SPDX-License-Identifier: MIT
#include "picture_view.h"

#include <QPainter>

PictureView::PictureView(const QPixmap &picture, QWidget *parent)
    : QWidget(parent)
    , m_picture(picture)
{
}

void PictureView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawPixmap(QRect(QPoint(0, 0), m_picture.deviceIndependentSize().toSize()), m_picture);
}
