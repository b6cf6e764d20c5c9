// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>
#include <QMargins>

#include <optional>

class BevelPanel;
class GlyphButton;
class AboutPicture;
class QLabel;

// The About box: the program's picture, its version and two credit lines, closed
// with OK. Created hidden at start and kept, hidden, between showings.
class AboutBox : public QDialog
{
    Q_OBJECT

public:
    // Designed at 96 pixels per inch.
    static constexpr int DesignedClientWidth = 298;
    static constexpr int DesignedClientHeight = 243;

    explicit AboutBox(QWidget *parent = nullptr);
    ~AboutBox() override;

    // Where a window of outerSize goes to sit in the middle of screen: each
    // edge at half the free room, divided as integers, never before the
    // screen's own edge.
    static QPoint centredPosition(const QRect &screen, const QSize &outerSize);

    // Every way of closing the box but its OK button ends it with ModalCancelled.
    void reject() override;

    BevelPanel *panel() const { return m_panel; }
    GlyphButton *okButton() const { return m_okButton; }
    AboutPicture *picture() const { return m_picture; }
    QLabel *version() const { return m_version; }
    QLabel *copyright() const { return m_copyright; }
    QLabel *comments() const { return m_comments; }

    void setVisible(bool visible) override;

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void nameWindowTypeForX11();
    void placeInMiddleOfScreen(const QMargins &frame);

    BevelPanel *m_panel = nullptr;
    GlyphButton *m_okButton = nullptr;
    AboutPicture *m_picture = nullptr;
    QLabel *m_version = nullptr;
    QLabel *m_copyright = nullptr;
    QLabel *m_comments = nullptr;
    bool m_shownBefore = false;
    // The frame the first placing assumed, until the real one is known.
    std::optional<QMargins> m_assumedFrame;
};
