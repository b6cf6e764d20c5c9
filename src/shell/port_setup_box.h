// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>

#include <array>
#include <string>

class QComboBox;
class QLabel;
class SerialPorts;

// "Set up ports": the device each of Com1 to Com4 leads to, chosen among the
// serial devices found, the machine's own port, or a path typed in. Shows
// what each choice is, or why it could not be opened, as the port entries'
// tooltips do. Cancel ends it with ModalCancelled, as every modal window's.
class PortSetupBox : public QDialog
{
    Q_OBJECT

public:
    PortSetupBox(const SerialPorts &ports, std::string configHome, QWidget *parent = nullptr);

    // The device chosen for port N, 1 to 4: a path, or the machine's own port.
    std::string chosenDevice(int number) const;

    QComboBox *deviceBox(int number) const { return m_devices.at(static_cast<std::size_t>(number - 1)); }
    QLabel *stateLabel(int number) const { return m_states.at(static_cast<std::size_t>(number - 1)); }

private:
    void showState(int number);

    const SerialPorts &m_ports;
    std::string m_configHome;
    std::array<QComboBox *, 4> m_devices{};
    std::array<QLabel *, 4> m_states{};
};
