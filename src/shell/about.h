// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>
#include <QMargins>

#include <optional>

class BevelPanel;
class GlyphButton;
class PictureView;
class QLabel;

// AboutBox: the program's picture, its version and two credit lines, closed
// with OK. Created hidden at start and kept, hidden, between showings.
class TAboutBox : public QDialog
{
    Q_OBJECT

public:
    // Designed at 96 pixels per inch.
    static constexpr int DesignedClientWidth = 298;
    static constexpr int DesignedClientHeight = 243;

    explicit TAboutBox(QWidget *parent = nullptr);
    ~TAboutBox() override;

    // Where a window of outerSize goes to sit in the middle of screen: each
    // edge at half the free room, divided as integers, never before the
    // screen's own edge.
    static QPoint centredPosition(const QRect &screen, const QSize &outerSize);

    // Every way of closing the box but its OK button ends it with ModalCancelled.
    void reject() override;

    BevelPanel *Panel1 = nullptr;
    GlyphButton *OKButton = nullptr;
    PictureView *ProgramIcon = nullptr;
    QLabel *Version = nullptr;
    QLabel *Copyright = nullptr;
    QLabel *Comments = nullptr;

    void setVisible(bool visible) override;

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void nameWindowTypeForX11();
    void placeInMiddleOfScreen(const QMargins &frame);

    bool m_shownBefore = false;
    // The frame the first placing assumed, until the real one is known.
    std::optional<QMargins> m_assumedFrame;
};

// The one About box.
extern TAboutBox *AboutBox;
