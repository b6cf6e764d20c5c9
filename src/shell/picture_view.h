// SPDX-License-Identifier: MIT
#pragma once

#include "image_bitmap.h"

#include <QString>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

// The window's picture: ImageBitmap shown stretched over the whole widget, width and height
// scaled independently, each target pixel taking one source pixel. Full screen, it is shown
// instead at the largest whole scale that fits, centred on black. Drawn over the
// picture, never into it: the indicator of a session in the picture's top right
// corner, and a notice along its bottom that fades after a while. Both scale
// with the picture.
class PictureView : public QWidget
{
    Q_OBJECT

public:
    explicit PictureView(QWidget *parent = nullptr);

    ImageBitmap &picture() { return m_picture; }
    const ImageBitmap &picture() const { return m_picture; }

    void setWholeScale(bool wholeScale);
    // After "Fit window to scale": while the view covers the picture at that
    // scale to within a screen pixel (Qt's pixels end within one at a
    // fractional factor), it is drawn at exactly that scale from the corner.
    void setFittedScale(int scale);
    bool wholeScale() const { return m_wholeScale; }
    // Where the picture is drawn, in the widget's coordinates.
    QRectF pictureRect() const;

    // "● REC 12 · 0:34"; empty: none.
    void setIndicator(const QString &text);
    const QString &indicator() const { return m_indicator; }
    // Shown for NoticeMilliseconds, then fading out over FadeMilliseconds; a new one replaces it.
    void showNotice(const QString &text);
    // The notice shown now, empty once it has faded.
    QString notice() const;
    static constexpr int NoticeMilliseconds = 2000;
    static constexpr int FadeMilliseconds = 500;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Where the picture is drawn, in screen pixels from the widget's corner.
    QRectF deviceTarget() const;

    void paintIndicator(QPainter &painter, const QRectF &picture) const;
    void paintNotice(QPainter &painter, const QRectF &picture) const;

    ImageBitmap m_picture;
    bool m_wholeScale = false;
    QString m_indicator;
    QString m_notice;
    QTimer m_noticeShown;
    QVariantAnimation m_noticeFade;
    int m_fittedScale = 0;
};
