// SPDX-License-Identifier: MIT
#include "share_dialog.h"

#include "live_share.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// An address with its token fits a code of version 4: 33 modules and the
// quiet zone, five pixels each in the dialog.
constexpr int CodeSide = 41 * 5;

} // namespace

// Lets the user choose who may watch the live view, and shows its address as text and as a QR
// code. The dialog keeps no sharing state of its own: chooseReach passes a choice on to the
// LiveShare, and showSharing brings the buttons, the address and the code views in line with it,
// also on each sharingChanged. QrCodeView encodes its text once in setText and scales the code at
// every paint, both inside the dialog and in the full-screen window made on demand.
QrCodeView::QrCodeView(QWidget *parent)
    : QWidget(parent)
{
    setMinimumSize(CodeSide, CodeSide);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void QrCodeView::setText(const QString &text)
{
    m_text = text;
    m_code = EncodeQrCode(text.toStdString());
    update();
}

QRect QrCodeView::codeArea() const
{
    QRect area = rect();
    // As a window, the address is written below the code, in a tenth of the height.
    if (isWindow())
        area.setBottom(area.bottom() - height() / 10);
    // In a 1920 x 1080 window the strip for the address takes 108, so the side is 972 and the
    // square starts at x = 474.
    const int side = std::min(area.width(), area.height());
    return {area.left() + (area.width() - side) / 2, area.top() + (area.height() - side) / 2, side, side};
}

QImage QrCodeView::picture() const
{
    // With no code the null image makes paintEvent leave the area white.
    if (!m_code)
        return {};
    // Whole pixels of the screen, not of Qt's, so that a scaled desktop blurs nothing.
    const qreal ratio = devicePixelRatioF();
    // Rounded down so that the image never outgrows the area: 205 at a ratio of 1.5 allows 307
    // pixels.
    QImage image = DrawQrCode(*m_code, static_cast<int>(std::floor(codeArea().width() * ratio)));
    image.setDevicePixelRatio(ratio);
    return image;
}

void QrCodeView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const QImage image = picture();
    if (!image.isNull()) {
        const QRect area = codeArea();
        // The image is measured in screen pixels, the area in Qt's, hence the divisions. An image
        // 287 wide in an area of 205 at ratio 1.5 would start at 6.83, or 10.25 screen pixels;
        // rounded to 10, it starts at 6.67.
        const qreal ratio = devicePixelRatioF();
        // On a whole screen pixel, so that no module straddles two.
        const QPointF corner(std::round((area.left() + (area.width() - image.width() / ratio) / 2) * ratio) / ratio,
                             std::round((area.top() + (area.height() - image.height() / ratio) / 2) * ratio) / ratio);
        painter.drawImage(corner, image);
    }
    if (isWindow()) {
        QFont font = painter.font();
        font.setPixelSize(std::max(12, height() / 30));
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QRect(0, codeArea().bottom(), width(), height() - codeArea().bottom()), Qt::AlignCenter,
                         m_text);
    }
}

void QrCodeView::keyPressEvent(QKeyEvent *event)
{
    if (isWindow() && event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    // Inside the dialog the base class ignores the key, so Escape travels on to the dialog, which
    // handles it itself.
    QWidget::keyPressEvent(event);
}

void QrCodeView::mousePressEvent(QMouseEvent *event)
{
    if (isWindow()) {
        close();
        return;
    }
    QWidget::mousePressEvent(event);
}

ShareDialog::ShareDialog(LiveShare &share, std::function<void(const std::function<void()> &)> runCommand,
                         QWidget *parent)
    : QDialog(parent)
    , m_share(share)
    , m_runCommand(std::move(runCommand))
{
    setWindowTitle(QStringLiteral("Share live view"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Show the screens live in web browsers of:"), this));
    m_thisComputer = new QRadioButton(QStringLiteral("&This computer only"), this);
    m_localNetwork = new QRadioButton(QStringLiteral("The local &network"), this);
    auto *reach = new QButtonGroup(this);
    reach->addButton(m_thisComputer);
    reach->addButton(m_localNetwork);
    layout->addWidget(m_thisComputer);
    layout->addWidget(m_localNetwork);

    m_address = new QLabel(this);
    m_address->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_address->setTextFormat(Qt::PlainText);
    layout->addWidget(m_address);
    m_code = new QrCodeView(this);
    layout->addWidget(m_code, 1);
    layout->addWidget(new QLabel(QStringLiteral("Anyone who has the address can watch until sharing stops."), this));

    auto *buttons = new QDialogButtonBox(this);
    m_copyAddress = buttons->addButton(QStringLiteral("&Copy address"), QDialogButtonBox::ActionRole);
    m_showLarge = buttons->addButton(QStringLiteral("Show &large"), QDialogButtonBox::ActionRole);
    m_stopSharing = buttons->addButton(QStringLiteral("&Stop sharing"), QDialogButtonBox::ActionRole);
    QPushButton *close = buttons->addButton(QDialogButtonBox::Close);
    layout->addWidget(buttons);

    // clicked, unlike toggled, stays silent when showSharing calls setChecked, so a refresh never
    // starts the sharing again.
    connect(m_thisComputer, &QRadioButton::clicked, this, &ShareDialog::chooseReach);
    connect(m_localNetwork, &QRadioButton::clicked, this, &ShareDialog::chooseReach);
    connect(m_copyAddress, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(m_share.addresses().value(0)); });
    connect(m_showLarge, &QPushButton::clicked, this, [this] {
        // Closing the large view only hides it, so the pointer stays good and later clicks use the
        // same widget.
        if (!m_largeCode) {
            // A window of its own, above everything, for the projector.
            m_largeCode = new QrCodeView(this);
            // Makes isWindow true, which turns on the address text and closing by Escape or click;
            // the dialog remains the owner.
            m_largeCode->setWindowFlag(Qt::Window);
            m_largeCode->setWindowTitle(QStringLiteral("Live view address"));
        }
        m_largeCode->setText(m_code->text());
        m_largeCode->showFullScreen();
        m_largeCode->raise();
        m_largeCode->activateWindow();
    });
    connect(m_stopSharing, &QPushButton::clicked, &m_share, &LiveShare::stop);
    connect(close, &QPushButton::clicked, this, &QDialog::hide);
    connect(&m_share, &LiveShare::sharingChanged, this, &ShareDialog::showSharing);
    showSharing();
}

void ShareDialog::openDialog()
{
    showSharing();
    show();
    raise();
    activateWindow();
}

void ShareDialog::chooseReach()
{
    const ShareReach chosen = m_localNetwork->isChecked() ? ShareReach::LocalNetwork : ShareReach::ThisComputer;
    // A click on the reach already in force must not restart the sharing.
    if (m_share.on() && chosen == m_share.reach())
        return;
    // The lambda holds chosen by reference, so m_runCommand has to call it before returning and
    // must not keep it.
    m_runCommand([&] { m_share.start(chosen); });
    // Needed even if start changed nothing: the click has already moved the radio button, and this
    // sets it back to the actual reach.
    showSharing();
}

void ShareDialog::showSharing()
{
    if (!m_share.on()) {
        // The large code is a window of its own, which hiding the dialog does not hide.
        hide();
        if (m_largeCode)
            m_largeCode->close();
        return;
    }
    (m_share.reach() == ShareReach::LocalNetwork ? m_localNetwork : m_thisComputer)->setChecked(true);
    const QStringList addresses = m_share.addresses();
    m_address->setText(addresses.join(QLatin1Char('\n')));
    // The label lists all addresses, but the code carries just the first, the one that is also
    // copied; value(0) gives an empty string if there is none.
    m_code->setText(addresses.value(0));
    if (m_largeCode)
        m_largeCode->setText(addresses.value(0));
}
