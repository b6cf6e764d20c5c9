// SPDX-License-Identifier: MIT
#include "qt_serial_line.h"

#include <algorithm>
#include <cstring>

QtSerialLine::~QtSerialLine()
{
    close();
}

QtSerialLine::Opening QtSerialLine::open(const QString &devicePath, const LineSettings &settings)
{
    std::unique_ptr<QtSerialLine> line(new QtSerialLine);
    QSerialPort &port = line->m_port;
    port.setPortName(devicePath);
    // Enough for the screens that arrive while a modal window keeps the reader
    // away; a device that floods the line cannot grow the program beyond it.
    port.setReadBufferSize(static_cast<qint64>(settings.receiveBufferBytes));
    // QSerialPort takes the lock file and TIOCEXCL, and sets the line raw: no
    // end-of-file byte, no CR/LF translation, no XON/XOFF, zero bytes kept.
    if (!port.open(QIODevice::ReadOnly))
        return {nullptr, {port.error(), port.errorString()}};

    // A failed setting leaves the line as it is; the caller reads whatever comes.
    port.setBaudRate(settings.bitsPerSecond);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);
    // These fail on a device without modem lines, a pseudo-terminal for one.
    port.setDataTerminalReady(false);
    port.setRequestToSend(false);
    port.clearError();

    // From now on any error means the device is gone. After a hang-up the port
    // reports one read error after another, as fast as it is asked.
    QtSerialLine *opened = line.get();
    connect(&port, &QSerialPort::errorOccurred, opened, [opened](QSerialPort::SerialPortError error) {
        if (error != QSerialPort::NoError)
            opened->portFailed();
    });
    return {std::move(line), {}};
}

void QtSerialLine::portFailed()
{
    if (m_gone)
        return;
    m_gone = true;
    disconnect(&m_port, &QSerialPort::errorOccurred, this, nullptr);
    // Not from inside the port's own signal.
    QMetaObject::invokeMethod(this, &QtSerialLine::keepWhatArrivedAndClose, Qt::QueuedConnection);
}

void QtSerialLine::keepWhatArrivedAndClose()
{
    if (!m_port.isOpen())
        return;
    const QByteArray rest = m_port.readAll();
    m_left.insert(m_left.end(), rest.begin(), rest.end());
    m_port.close();
    // The device is gone; its name may soon be another's.
    m_lock.reset();
}

std::size_t QtSerialLine::read(std::uint8_t *into, std::size_t maxBytes)
{
    if (m_leftTaken < m_left.size()) {
        const std::size_t count = std::min(maxBytes, m_left.size() - m_leftTaken);
        std::memcpy(into, m_left.data() + m_leftTaken, count);
        m_leftTaken += count;
        return count;
    }
    if (!m_port.isOpen())
        return 0;
    const qint64 got = m_port.read(reinterpret_cast<char *>(into), static_cast<qint64>(maxBytes));
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

void QtSerialLine::clearInput()
{
    m_left.clear();
    m_leftTaken = 0;
    if (m_port.isOpen())
        m_port.clear(QSerialPort::Input);
}

void QtSerialLine::close()
{
    m_left.clear();
    m_leftTaken = 0;
    if (m_port.isOpen()) {
        disconnect(&m_port, &QSerialPort::errorOccurred, this, nullptr);
        m_port.close();
    }
    m_lock.reset();
}
