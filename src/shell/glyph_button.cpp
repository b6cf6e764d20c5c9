// SPDX-License-Identifier: MIT
#include "glyph_button.h"

#include <QDialog>
#include <QStyleOptionButton>
#include <QStylePainter>

GlyphButton::GlyphButton(const QString &caption, const QPixmap &glyph, QWidget *parent)
    : QPushButton(caption, parent)
    , m_glyph(glyph)
{
    connect(this, &QPushButton::clicked, this, [this] {
        if (m_modalResult == 0)
            return;
        if (auto *dialog = qobject_cast<QDialog *>(window()))
            dialog->done(m_modalResult);
    });
}

QRect GlyphButton::glyphRect() const
{
    const QSize size = m_glyph.deviceIndependentSize().toSize();
    return QRect(QPoint(GlyphMargin, (height() - size.height()) / 2), size);
}

void GlyphButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The style draws the frame, the default-button ring and the focus mark;
    // the glyph and the caption are placed here.
    const QString caption = option.text;
    option.text.clear();
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButton, option);

    QPoint shift;
    if (option.state & (QStyle::State_Sunken | QStyle::State_On)) {
        shift = QPoint(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                       style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
    }
    const QRect glyphArea = glyphRect().translated(shift);
    // Whole screen pixels per glyph pixel on a high-density screen, no blur.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawPixmap(glyphArea, m_glyph);
    const QRect captionArea(glyphArea.right() + 1, shift.y(), width() - glyphArea.right() - 1, height());
    painter.drawItemText(captionArea, Qt::AlignCenter | Qt::TextShowMnemonic, option.palette, isEnabled(), caption,
                         QPalette::ButtonText);
}
