// SPDX-License-Identifier: MIT
#pragma once

#include <QPixmap>
#include <QWidget>

// The About box's picture: shown at its own size from the top-left corner, neither stretched
// nor centred: what does not fit is cut off, what the picture does not cover
// shows the parent. On a high-density screen each picture pixel becomes a
// block of whole screen pixels, so a 16-colour picture keeps its 16 colours.
class AboutPicture : public QWidget
{
    Q_OBJECT

public:
    explicit AboutPicture(const QPixmap &picture, QWidget *parent = nullptr);

    const QPixmap &picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_picture;
};
