#pragma once

#include "serial_line.h"

#include <QObject>
#include <QSerialPort>

#include <vector>

// A serial line on QSerialPort. Received bytes wait in its buffer, up to the
// line's receiveBufferBytes, while a modal window keeps the reader away.
class QtSerialLine : public QObject, public SerialLine
{
    Q_OBJECT

public:
    explicit QtSerialLine(QObject *parent = nullptr);
    ~QtSerialLine() override;

    // devicePath must be canonical: the port's lock is taken per path.
    bool open(const QString &devicePath, const LineSettings &settings);

    struct OpenError
    {
        QSerialPort::SerialPortError code = QSerialPort::NoError;
        QString text;
    };
    // Why open() failed.
    OpenError openError() const { return m_openError; }

    std::size_t read(std::uint8_t *into, std::size_t maxBytes) override;
    void clearInput() override;
    bool gone() const override { return m_gone; }
    void close() override;

private:
    void portFailed();
    void keepWhatArrivedAndClose();

    QSerialPort m_port;
    // What had arrived when the port failed, still to be read.
    std::vector<std::uint8_t> m_left;
    std::size_t m_leftTaken = 0;
    bool m_gone = false;
    OpenError m_openError;
};
