// SPDX-License-Identifier: MIT
#include "bevel_panel.h"

#include <QPainter>
#include <qdrawutil.h>

// The fill comes first because the two bevels, drawn over it without a brush, colour just their
// edges and leave the inside alone.
BevelPanel::BevelPanel(QWidget *parent)
    : QWidget(parent)
{
}

void BevelPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPalette &colours = palette();
    painter.fillRect(rect(), colours.button());
    qDrawShadePanel(&painter, rect(), colours, true, 1);
    qDrawShadePanel(&painter, rect().adjusted(1, 1, -1, -1), colours, false, 1);
}
