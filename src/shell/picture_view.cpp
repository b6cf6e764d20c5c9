// SPDX-License-Identifier: MIT
#include "picture_view.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

// Draws a bitmap and up to two text labels over a widget, without blending the bitmap's pixels.
// The setters store a value and ask for a repaint; the paint event then works out one target
// rectangle in screen pixels, draws the bitmap there and hands the same rectangle to both labels,
// which so follow its size and place. A notice passes through a timer and then a fade, whose end
// clears the text.
PictureView::PictureView(QWidget *parent)
    : QWidget(parent)
{
    // Qt no longer clears the background before a paint, so paintEvent has to cover the whole
    // widget itself, black margins included.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_picture.setChangeListener([this] { update(); });
    m_noticeShown.setSingleShot(true);
    m_noticeShown.setInterval(NoticeMilliseconds);
    connect(&m_noticeShown, &QTimer::timeout, &m_noticeFade, [this] { m_noticeFade.start(); });
    m_noticeFade.setStartValue(1.0);
    m_noticeFade.setEndValue(0.0);
    m_noticeFade.setDuration(FadeMilliseconds);
    connect(&m_noticeFade, &QVariantAnimation::valueChanged, this, [this] { update(); });
    // The text must go once the fade ends: paintNotice takes a stopped animation for full opacity,
    // so a text left here would reappear undimmed.
    connect(&m_noticeFade, &QVariantAnimation::finished, this, [this] {
        m_notice.clear();
        update();
    });
}

void PictureView::setIndicator(const QString &text)
{
    if (text == m_indicator)
        return;
    m_indicator = text;
    update();
}

void PictureView::showNotice(const QString &text)
{
    // A fade still running for the previous notice would dim this one and clear it at its end.
    // Stopping it early does not emit finished, so nothing is cleared.
    m_noticeFade.stop();
    m_notice = text;
    // Restarts the full wait: a notice shown 1500 ms after another starts to fade at 3500 ms, not
    // at 2000.
    m_noticeShown.start();
    update();
}

QString PictureView::notice() const
{
    return m_notice;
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
    // Zero or less means no fitted scale, as deviceTarget and paintEvent test it.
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
    // Measured from the window's corner, since rounding has to land on the window's screen pixels.
    // At a ratio of 1.25, a view from y = 25 to 125 spans 31.25 to 156.25, so it covers pixels 31
    // to 156: 125 rows, starting at -0.25 from the view's own corner.
    const QPointF origin = QPointF(mapTo(window(), QPoint(0, 0))) * ratio;
    const QPointF end = QPointF(mapTo(window(), QPoint(width(), height()))) * ratio;
    const QPointF first(std::round(origin.x()), std::round(origin.y()));
    const QPointF last(std::round(end.x()), std::round(end.y()));
    const QRectF covered(first - origin, QSizeF(last.x() - first.x(), last.y() - first.y()));
    if (!m_wholeScale) {
        const QSizeF fitted(ImageBitmap::Width * m_fittedScale, ImageBitmap::Height * m_fittedScale);
        const QSizeF spare = covered.size() - fitted;
        // Only a surplus of up to one pixel each way counts as fitted: for a fitted 640 x 480, a
        // cover of 641 x 480 is drawn at 640 x 480, but 642 x 480 or 639 x 480 is stretched over
        // the whole cover.
        if (m_fittedScale > 0 && spare.width() >= 0 && spare.width() <= 1 && spare.height() >= 0 && spare.height() <= 1)
            return {covered.topLeft(), fitted};
        return covered;
    }
    // Whole screen pixels, so that on a high-density screen too every pixel
    // of the picture is a square block of one gray, its corner on a screen pixel.
    const int coveredWidth = qRound(covered.width());
    const int coveredHeight = qRound(covered.height());
    // Integer division drops the fraction, so room for 3.7 pictures across and 2.9 down gives 2. A
    // view smaller than the picture still gets 1, and the picture's edges are cut off.
    const int scale = std::max(1, std::min(coveredWidth / ImageBitmap::Width, coveredHeight / ImageBitmap::Height));
    const int pictureWidth = ImageBitmap::Width * scale;
    const int pictureHeight = ImageBitmap::Height * scale;
    // An odd remainder is split unevenly to stay on whole pixels: 5 spare columns leave 2 on the
    // left and 3 on the right.
    const QPointF corner(std::floor((coveredWidth - pictureWidth) / 2.0),
                         std::floor((coveredHeight - pictureHeight) / 2.0));
    return {covered.topLeft() + corner, QSizeF(pictureWidth, pictureHeight)};
}

void PictureView::paintEvent(QPaintEvent *)
{
    // Wraps the bitmap's bytes without copying them; the row length is passed because QImage
    // otherwise assumes rows aligned to 32 bits.
    const QImage picture(m_picture.rgbData(), ImageBitmap::Width, ImageBitmap::Height,
                         static_cast<qsizetype>(ImageBitmap::BytesPerLine), QImage::Format_RGB888);
    QPainter painter(this);
    const QRectF target = deviceTarget();
    // Whole scale or fitted, the picture may leave a row or column beside it.
    if (m_wholeScale || m_fittedScale > 0)
        painter.fillRect(rect(), Qt::black);
    // Nearest neighbour at any device pixel ratio: never blend neighbouring pixels.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const qreal ratio = devicePixelRatioF();
    // From here one painter unit is one screen pixel, which deviceTarget and the labels count in.
    // The black fill comes earlier because rect() is in Qt's pixels.
    painter.scale(1 / ratio, 1 / ratio);
    painter.drawImage(target, picture, QRectF(picture.rect()));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintIndicator(painter, target);
    paintNotice(painter, target);
}

namespace {

// Text about a twelfth of the picture's height, legible from 1× on.
QFont overlayFont(const QRectF &picture)
{
    QFont font;
    // A picture 480 pixels high gets 40 pixel text; one 60 high would get 5 and is held at 9.
    font.setPixelSize(std::max(9, qRound(picture.height() / 12)));
    font.setBold(true);
    return font;
}

void paintLabel(QPainter &painter, const QRectF &box, const QString &text, qreal opacity)
{
    // Keeps the opacity, pen and brush from reaching whatever is painted next.
    painter.save();
    painter.setOpacity(opacity);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 170));
    painter.drawRoundedRect(box, box.height() / 4, box.height() / 4);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, text);
    painter.restore();
}

} // namespace

void PictureView::paintIndicator(QPainter &painter, const QRectF &picture) const
{
    if (m_indicator.isEmpty())
        return;
    const QFont font = overlayFont(picture);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const qreal margin = metrics.height() / 3;
    // One margin on each side of the text, but only half of one above and below.
    const QSizeF size(metrics.horizontalAdvance(m_indicator) + 2 * margin, metrics.height() + margin);
    const QRectF box(picture.right() - margin - size.width(), picture.top() + margin, size.width(), size.height());
    paintLabel(painter, box, m_indicator, 1.0);
    // The dot in red, as a recording light.
    if (m_indicator.startsWith(QChar(0x25CF))) {
        painter.save();
        painter.setPen(QColor(230, 40, 40));
        // Covers the white dot exactly: the box is the text's width plus two margins, so the
        // centred text begins one margin from its left edge.
        painter.drawText(box.adjusted(margin, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, QString(QChar(0x25CF)));
        painter.restore();
    }
}

void PictureView::paintNotice(QPainter &painter, const QRectF &picture) const
{
    if (m_notice.isEmpty())
        return;
    const QFont font = overlayFont(picture);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const qreal margin = metrics.height() / 3;
    // A long notice stops one margin short of each side of the picture, and its text is then
    // shortened in the middle.
    const qreal width = std::min(picture.width() - 2 * margin, metrics.horizontalAdvance(m_notice) + 2 * margin);
    const QSizeF size(width, metrics.height() + margin);
    const QRectF box(picture.center().x() - width / 2, picture.bottom() - margin - size.height(), width, size.height());
    // The animation's value counts only while it runs; after an earlier fade it may still hold 0,
    // which would hide a new notice.
    const qreal opacity =
        m_noticeFade.state() == QAbstractAnimation::Running ? m_noticeFade.currentValue().toReal() : 1.0;
    paintLabel(painter, box, metrics.elidedText(m_notice, Qt::ElideMiddle, width - 2 * margin), opacity);
}
