// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

// A panel in the button-face colour framed by two 1-pixel bevels, the outer
// one lowered and the inner one raised: it looks like a raised plate set into
// the window.
class BevelPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int BevelWidth = 2;

    explicit BevelPanel(QWidget *parent = nullptr);

    // The area inside the two bevels.
    QRect innerRect() const { return rect().adjusted(BevelWidth, BevelWidth, -BevelWidth, -BevelWidth); }

protected:
    void paintEvent(QPaintEvent *event) override;
};
