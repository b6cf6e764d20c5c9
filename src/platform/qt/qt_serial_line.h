// SPDX-License-Identifier: MIT
#pragma once

#include "port_lock.h"
#include "serial_line.h"

#include <QObject>
#include <QSerialPort>

#include <memory>
#include <vector>

// A serial line on QSerialPort. Received bytes wait in its buffer, up to the
// line's receiveBufferBytes, while a modal window keeps the reader away.
class QtSerialLine : public QObject, public SerialLine
{
    Q_OBJECT

public:
    ~QtSerialLine() override;

    // Why QSerialPort could not open a device.
    struct OpenError
    {
        QSerialPort::SerialPortError code = QSerialPort::NoError;
        QString text;
    };
    // An open() gives the line, or why there is none.
    struct Opening
    {
        std::unique_ptr<QtSerialLine> line;
        OpenError error; // NoError exactly when there is a line
    };

    // devicePath must be canonical: QSerialPort's lock is taken per path.
    static Opening open(const QString &devicePath, const LineSettings &settings);
    // The system's descriptor of the open device.
    int descriptor() const { return static_cast<int>(m_port.handle()); }

    // Keeps the device's lock file until the port is closed, by close() or
    // because the device went away.
    void keepLock(std::unique_ptr<PortLock> lock) { m_lock = std::move(lock); }

    std::size_t read(std::uint8_t *into, std::size_t maxBytes) override;
    void clearInput() override;
    bool gone() const override { return m_gone; }
    void close() override;

private:
    QtSerialLine() = default;

    void portFailed();
    void keepWhatArrivedAndClose();

    QSerialPort m_port;
    // What had arrived when the port failed, still to be read.
    std::vector<std::uint8_t> m_left;
    std::size_t m_leftTaken = 0;
    bool m_gone = false;
    std::unique_ptr<PortLock> m_lock;
};
