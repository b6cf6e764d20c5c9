// SPDX-License-Identifier: MIT
#pragma once

#include <QPixmap>
#include <QPushButton>

// A push button with a small picture at a fixed distance from its left edge
// and its caption centred in the space to the picture's right. Clicking it
// ends its dialog with modalResult(), when that is not 0.
class GlyphButton : public QPushButton
{
    Q_OBJECT

public:
    static constexpr int GlyphMargin = 2;

    GlyphButton(const QString &caption, const QPixmap &glyph, QWidget *parent = nullptr);

    const QPixmap &glyph() const { return m_glyph; }
    // Where the glyph is drawn while the button is up.
    QRect glyphRect() const;

    int modalResult() const { return m_modalResult; }
    void setModalResult(int result) { m_modalResult = result; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_glyph;
    int m_modalResult = 0;
};
