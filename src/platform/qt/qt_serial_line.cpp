#include "qt_serial_line.h"

#include <algorithm>
#include <cstring>

QtSerialLine::QtSerialLine(QObject *parent)
    : QObject(parent)
{
}

QtSerialLine::~QtSerialLine()
{
    close();
}

namespace {

QSerialPort::Parity toQt(LineSettings::Parity parity)
{
    switch (parity) {
    case LineSettings::Parity::Even:
        return QSerialPort::EvenParity;
    case LineSettings::Parity::Odd:
        return QSerialPort::OddParity;
    case LineSettings::Parity::None:
        break;
    }
    return QSerialPort::NoParity;
}

QSerialPort::FlowControl flowControl(const LineSettings &settings)
{
    if (settings.hardwareFlowControl)
        return QSerialPort::HardwareControl;
    if (settings.softwareFlowControl)
        return QSerialPort::SoftwareControl;
    return QSerialPort::NoFlowControl;
}

} // namespace

bool QtSerialLine::open(const QString &devicePath, const LineSettings &settings)
{
    m_port.setPortName(devicePath);
    // No limit: the bytes of a whole screen wait here while a modal window runs.
    m_port.setReadBufferSize(0);
    // QSerialPort takes the lock file and TIOCEXCL, and sets the line raw: no
    // end-of-file byte, no CR/LF translation, no XON/XOFF, zero bytes kept.
    if (!m_port.open(QIODevice::ReadOnly)) {
        m_openError = {m_port.error(), m_port.errorString()};
        return false;
    }

    // A failed setting leaves the line as it is; the caller reads whatever comes.
    m_port.setBaudRate(settings.baudRate);
    m_port.setDataBits(static_cast<QSerialPort::DataBits>(settings.dataBits));
    m_port.setParity(toQt(settings.parity));
    m_port.setStopBits(settings.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
    m_port.setFlowControl(flowControl(settings));
    // These fail on a device without modem lines, a pseudo-terminal for one.
    m_port.setDataTerminalReady(settings.dataTerminalReady);
    m_port.setRequestToSend(settings.requestToSend);
    m_port.clearError();

    // From now on any error means the device is gone. After a hang-up the port
    // reports one read error after another, as fast as it is asked.
    connect(&m_port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        if (error != QSerialPort::NoError)
            portFailed();
    });
    return true;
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

SerialRead QtSerialLine::read(std::uint8_t *into, std::size_t maxBytes)
{
    SerialRead result;
    if (m_leftTaken < m_left.size()) {
        result.count = std::min(maxBytes, m_left.size() - m_leftTaken);
        std::memcpy(into, m_left.data() + m_leftTaken, result.count);
        m_leftTaken += result.count;
        return result;
    }
    if (!m_port.isOpen())
        return result;
    const qint64 got = m_port.read(reinterpret_cast<char *>(into), static_cast<qint64>(maxBytes));
    if (got > 0)
        result.count = static_cast<std::size_t>(got);
    return result;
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
