// SPDX-License-Identifier: MIT
#include "about.h"

#include "about_picture.h"
#include "art/about_picture.xpm"
#include "art/ok_glyph.xpm"
#include "bevel_panel.h"
#include "glyph_button.h"
#include "qt_modal.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace {

QFont labelFont()
{
    // MS Sans Serif where it exists; otherwise the desktop's own sans serif.
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    font.setBold(true);
    return font;
}

QLabel *newLabel(const QString &name, const QString &text, int left, int top, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setFont(labelFont());
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(colours);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->move(left, top);
    label->adjustSize();
    return label;
}

} // namespace

AboutBox::AboutBox(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setWindowTitle(QStringLiteral("AboutCorvane"));
    setObjectName(QStringLiteral("AboutBox"));
    setFixedSize(DesignedClientWidth, DesignedClientHeight);

    m_panel = new BevelPanel(this);
    m_panel->setObjectName(QStringLiteral("panel"));
    m_panel->setGeometry(8, 8, 281, 201);

    m_okButton = new GlyphButton(QStringLiteral("OK"), QPixmap(ok_glyph_xpm), this);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_okButton->setGeometry(111, 210, 77, 27);
    m_okButton->setFont(labelFont());
    m_okButton->setDefault(true);
    m_okButton->setModalResult(1);

    // The view is wider than the picture and 3 pixels too short for it, so
    // its right part stays empty and the picture's lowest rows are cut off.
    m_picture = new AboutPicture(QPixmap(about_picture_xpm), m_panel);
    m_picture->setObjectName(QStringLiteral("picture"));
    m_picture->setGeometry(m_panel->innerRect());

    m_version = newLabel(QStringLiteral("version"), QStringLiteral("Version 1"), 216, 16, m_panel);
    m_copyright = newLabel(QStringLiteral("copyright"), QStringLiteral("© 2026"), 216, 40, m_panel);
    m_comments = newLabel(QStringLiteral("comments"), QStringLiteral("Made for calc fans"), 232, 56, m_panel);
    m_comments->setWordWrap(true);
    m_comments->resize(41, m_comments->heightForWidth(41));

    setTabOrder(m_panel, m_okButton);
    m_okButton->setFocus();
}

AboutBox::~AboutBox() = default;

QPoint AboutBox::centredPosition(const QRect &screen, const QSize &outerSize)
{
    return screen.topLeft()
           + QPoint(std::max(0, (screen.width() - outerSize.width()) / 2),
                    std::max(0, (screen.height() - outerSize.height()) / 2));
}

void AboutBox::reject()
{
    done(ModalCancelled);
}

void AboutBox::keyPressEvent(QKeyEvent *event)
{
    // The box has no cancel button, so Escape does nothing.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void AboutBox::setVisible(bool visible)
{
    if (visible && !m_shownBefore && !isVisible()) {
        m_shownBefore = true;
        nameWindowTypeForX11();
        // The window manager puts its frame round the box only once it is
        // shown; until then the owner's frame, drawn by the same window
        // manager, stands in for it.
        QMargins frame;
        if (QWidget *owner = parentWidget(); owner && owner->window()->isVisible())
            frame = owner->window()->windowHandle()->frameMargins();
        placeInMiddleOfScreen(frame);
        m_assumedFrame = frame;
    } else if (!visible) {
        // Not activated while shown (a window manager may refuse the focus):
        // the place it had stays as it is.
        m_assumedFrame.reset();
    }
    // Placed once, here or by the user, the box keeps its place: QDialog
    // centres it over its owner only while it has never been placed.
    QDialog::setVisible(visible);
}

void AboutBox::nameWindowTypeForX11()
{
    // Most window managers read the Motif hints that the box's flags give: a
    // title, a window menu, a close box. Openbox ignores their minimise and
    // maximise, and keeps both for a dialog; it leaves them off a
    // torn-off toolbar, which Qt's X11 backend names when its window carries
    // this property as its flags are set. Made now, with its owner
    // shown, the window belongs to it.
    constexpr int X11ToolbarWindow = 0x08;
    createWinId();
    QWindow *window = windowHandle();
    window->setProperty("_q_xcb_wm_window_type", X11ToolbarWindow);
    const Qt::WindowFlags flags = window->flags();
    window->setFlags(flags & ~Qt::WindowSystemMenuHint);
    window->setFlags(flags);
}

bool AboutBox::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate && m_assumedFrame) {
        // Framed and active now: if its own frame is not the one assumed,
        // it goes to the middle once more before it is used.
        const QMargins frame = windowHandle()->frameMargins();
        if (frame != *m_assumedFrame)
            placeInMiddleOfScreen(frame);
        m_assumedFrame.reset();
    }
    return QDialog::event(event);
}

void AboutBox::placeInMiddleOfScreen(const QMargins &frame)
{
    QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    QScreen *shownOn = owner ? owner->screen() : screen();
    const QPoint outerTopLeft = centredPosition(shownOn->geometry(), size().grownBy(frame));
    setGeometry(QRect(outerTopLeft + QPoint(frame.left(), frame.top()), size()));
}
