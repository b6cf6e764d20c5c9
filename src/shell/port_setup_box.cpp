// SPDX-License-Identifier: MIT
#include "port_setup_box.h"

#include "qt_modal.h"
#include "serial_port.h"
#include "serial_ports.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace {

// Lays out one row for each port: an editable list of devices and a label telling the state of the
// one chosen. The constructor fills the rows from the serial ports' devices and from the link each
// port has now. Each change of a row's text then runs showState, which resolves the text through
// chosenDevice and shows the status of that device. The dialog changes no link itself; its caller
// reads the result from chosenDevice.
QString fromLocal(const std::string &text)
{
    return QString::fromStdString(text);
}

// Both the list's first item and the text chosenDevice compares with, so both have to come from
// here.
QString defaultChoice(int number)
{
    return QStringLiteral("the default (%1)").arg(fromLocal(DefaultPortDevice(PortName(number))));
}

} // namespace

PortSetupBox::PortSetupBox(const SerialPorts &ports, std::string configHome, QWidget *parent)
    : QDialog(parent)
    , m_ports(ports)
    , m_configHome(std::move(configHome))
{
    setWindowTitle(QStringLiteral("Set up ports"));
    setObjectName(QStringLiteral("PortSetupBox"));
    auto *layout = new QGridLayout(this);
    const std::vector<SerialDevice> found = m_ports.devices();
    for (int number = 1; number <= PortCount; ++number) {
        const std::string portName = PortName(number);
        auto *box = new QComboBox(this);
        box->setObjectName(QStringLiteral("ComboBox%1").arg(number));
        box->setEditable(true);
        // A path typed in and ended with Enter counts as the choice without being added to the
        // list.
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setMinimumContentsLength(40);
        // Added first, so it is the current choice of a port that has no link.
        box->addItem(defaultChoice(number));
        for (const SerialDevice &device : found)
            box->addItem(fromLocal(device.path));
        const std::string link = PortLinkPath(portName, m_configHome);
        const std::string target = link.empty() ? std::string() : m_ports.linkTarget(link);
        if (!target.empty()) {
            // A linked device that is not among those found, such as one unplugged, is still
            // listed and chosen, so opening the box does not lose it.
            if (box->findText(fromLocal(target)) < 0)
                box->addItem(fromLocal(target));
            box->setCurrentText(fromLocal(target));
        }
        auto *label = new QLabel(QStringLiteral("Com&%1").arg(number), this);
        label->setBuddy(box);
        auto *state = new QLabel(this);
        state->setObjectName(QStringLiteral("State%1").arg(number));
        state->setMinimumWidth(state->fontMetrics().averageCharWidth() * 36);
        // A lock file's advice is longer than a device's state: it wraps.
        state->setWordWrap(true);
        layout->addWidget(label, number - 1, 0);
        layout->addWidget(box, number - 1, 1);
        layout->addWidget(state, number - 1, 2);
        // Port 1 sits in slot 0. Both slots must be filled before showState runs, as it reads the
        // row's widgets from them.
        m_devices.at(static_cast<std::size_t>(number - 1)) = box;
        m_states.at(static_cast<std::size_t>(number - 1)) = state;
        connect(box, &QComboBox::currentTextChanged, this, [this, number] { showState(number); });
        // The first text was set before the signal was connected, so the first state is shown by
        // hand.
        showState(number);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { done(ModalCancelled); });
    layout->addWidget(buttons, PortCount, 0, 1, 3);
}

std::string PortSetupBox::chosenDevice(int number) const
{
    const QString text = deviceBox(number)->currentText().trimmed();
    // An emptied field means the default device too, so the result is never an empty path typed by
    // the user.
    if (text.isEmpty() || text == defaultChoice(number))
        return DefaultPortDevice(PortName(number));
    return text.toStdString();
}

void PortSetupBox::showState(int number)
{
    // Runs at each keystroke, so a path half typed is looked up as it stands.
    const std::string device = chosenDevice(number);
    stateLabel(number)->setText(fromLocal(PortStateText(m_ports.status(device))));
}
