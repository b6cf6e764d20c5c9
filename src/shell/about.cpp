// SPDX-License-Identifier: MIT
#include "about.h"

#include "art/about_picture.xpm"
#include "art/ok_glyph.xpm"
#include "bevel_panel.h"
#include "glyph_button.h"
#include "picture_view.h"
#include "qt_modal.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <algorithm>

TAboutBox *AboutBox = nullptr;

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

TAboutBox::TAboutBox(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    AboutBox = this;
    setWindowTitle(QStringLiteral("AboutCorvane"));
    setObjectName(QStringLiteral("AboutBox"));
    setFixedSize(DesignedClientWidth, DesignedClientHeight);

    Panel1 = new BevelPanel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(8, 8, 281, 201);

    OKButton = new GlyphButton(QStringLiteral("OK"), QPixmap(ok_glyph_xpm), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(111, 210, 77, 27);
    OKButton->setFont(labelFont());
    OKButton->setDefault(true);
    OKButton->setModalResult(1);

    // The view is wider than the picture and 3 pixels too short for it, so
    // its right part stays empty and the picture's lowest rows are cut off.
    ProgramIcon = new PictureView(QPixmap(about_picture_xpm), Panel1);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setGeometry(Panel1->innerRect());

    Version = newLabel(QStringLiteral("Version"), QStringLiteral("Version 1"), 216, 16, Panel1);
    Copyright = newLabel(QStringLiteral("Copyright"), QStringLiteral("© 2026"), 216, 40, Panel1);
    Comments = newLabel(QStringLiteral("Comments"), QStringLiteral("Made for calc fans"), 232, 56, Panel1);
    Comments->setWordWrap(true);
    Comments->resize(41, Comments->heightForWidth(41));

    setTabOrder(Panel1, OKButton);
    OKButton->setFocus();
}

TAboutBox::~TAboutBox()
{
    if (AboutBox == this)
        AboutBox = nullptr;
}

QPoint TAboutBox::centredPosition(const QRect &screen, const QSize &outerSize)
{
    return screen.topLeft()
           + QPoint(std::max(0, (screen.width() - outerSize.width()) / 2),
                    std::max(0, (screen.height() - outerSize.height()) / 2));
}

void TAboutBox::reject()
{
    done(ModalCancelled);
}

void TAboutBox::keyPressEvent(QKeyEvent *event)
{
    // The box has no cancel button, so Escape does nothing.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TAboutBox::setVisible(bool visible)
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

void TAboutBox::nameWindowTypeForX11()
{
    // Most window managers read the Motif hints that the box's flags give: a
    // title, a window menu, a close box. Openbox ignores their minimise and
    // maximise, and keeps both for a dialog; it leaves them
    // off a torn-off toolbar, which Qt's X11 backend names when its window
    // carries this property as its flags are set. Made now, with its owner
    // shown, the window belongs to it.
    constexpr int X11ToolbarWindow = 0x08;
    createWinId();
    QWindow *window = windowHandle();
    window->setProperty("_q_xcb_wm_window_type", X11ToolbarWindow);
    const Qt::WindowFlags flags = window->flags();
    window->setFlags(flags & ~Qt::WindowSystemMenuHint);
    window->setFlags(flags);
}

bool TAboutBox::event(QEvent *event)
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

void TAboutBox::placeInMiddleOfScreen(const QMargins &frame)
{
    QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    QScreen *shownOn = owner ? owner->screen() : screen();
    const QPoint outerTopLeft = centredPosition(shownOn->geometry(), size().grownBy(frame));
    setGeometry(QRect(outerTopLeft + QPoint(frame.left(), frame.top()), size()));
}
