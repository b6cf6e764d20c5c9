// SPDX-License-Identifier: MIT
#pragma once

#include "qr_code.h"

#include <QDialog>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class LiveShare;
class QLabel;
class QPushButton;
class QRadioButton;

// A QR code drawn as large as its widget allows, whole pixels a module, on
// white. As a window of its own it shows the address below the code, and
// Escape or a click closes it.
class QrCodeView : public QWidget
{
public:
    explicit QrCodeView(QWidget *parent = nullptr);

    void setText(const QString &text);
    const QString &text() const { return m_text; }
    // The code as the widget draws it now, in device pixels.
    QImage picture() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    // The square the code takes, in the widget's coordinates.
    QRect codeArea() const;

    QString m_text;
    std::optional<QrCode> m_code;
};

// "Share live view": who may watch ("This computer only", the default, or
// "The local network"), the address with its token and its QR code, "Copy
// address", the code shown large for a room, and a stop. Closing it leaves
// the sharing on; it closes itself when the sharing stops.
class ShareDialog : public QDialog
{
    Q_OBJECT

public:
    ShareDialog(LiveShare &share, std::function<void(const std::function<void()> &)> runCommand,
                QWidget *parent = nullptr);

    // Shows it, raised, as the sharing is now.
    void openDialog();

    QRadioButton *thisComputer() const { return m_thisComputer; }
    QRadioButton *localNetwork() const { return m_localNetwork; }
    QLabel *address() const { return m_address; }
    QrCodeView *code() const { return m_code; }
    QPushButton *copyAddress() const { return m_copyAddress; }
    QPushButton *showLarge() const { return m_showLarge; }
    QPushButton *stopSharing() const { return m_stopSharing; }
    // Made when first shown.
    QrCodeView *largeCode() const { return m_largeCode; }

private:
    void chooseReach();
    void showSharing();

    LiveShare &m_share;
    std::function<void(const std::function<void()> &)> m_runCommand;
    QRadioButton *m_thisComputer = nullptr;
    QRadioButton *m_localNetwork = nullptr;
    QLabel *m_address = nullptr;
    QrCodeView *m_code = nullptr;
    QPushButton *m_copyAddress = nullptr;
    QPushButton *m_showLarge = nullptr;
    QPushButton *m_stopSharing = nullptr;
    QrCodeView *m_largeCode = nullptr;
};
