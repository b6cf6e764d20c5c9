#include "serial_port.h"

#include "serial_ports.h"

#include <charconv>
#include <cstdlib>

std::string ConfigHome()
{
    const char *configHome = std::getenv("XDG_CONFIG_HOME");
    if (configHome && configHome[0] == '/')
        return configHome;
    const char *home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.config";
    return {};
}

namespace {

// N of "comN", 1 to 4; 0 for anything else.
int PortNumber(const std::string &portName)
{
    if (portName.size() != 4 || portName.compare(0, 3, "com") != 0)
        return 0;
    int number = 0;
    const char *digits = portName.data() + 3;
    const auto [end, error] = std::from_chars(digits, digits + 1, number);
    if (error != std::errc{} || end != digits + 1 || number < 1 || number > 4)
        return 0;
    return number;
}

} // namespace

std::string CapturePortPath(const std::string &portName, const std::string &configHome, const SerialPorts &ports)
{
    const int number = PortNumber(portName);
    if (number == 0)
        return {};
    if (!configHome.empty()) {
        std::string link = configHome + "/corvane/ports/" + portName;
        if (ports.exists(link))
            return link;
    }
#ifdef _WIN32
    return "COM" + std::to_string(number);
#else
    return "/dev/ttyS" + std::to_string(number - 1);
#endif
}

std::unique_ptr<SerialLine> OpenCapturePort(const std::string &portName, SerialPorts &ports)
{
    const std::string path = CapturePortPath(portName, ConfigHome(), ports);
    if (path.empty())
        return nullptr;
    return OpenCapturePath(path, ports);
}

std::unique_ptr<SerialLine> OpenCapturePath(const std::string &path, SerialPorts &ports)
{
    std::unique_ptr<SerialLine> line = ports.open(path, CaptureLineSettings);
    // Framing counts from the first byte after the open: whatever the device
    // sent before would shift every record.
    if (line)
        line->clearInput();
    return line;
}
