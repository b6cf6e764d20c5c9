// SPDX-License-Identifier: MIT
#include "application_start.h"

#include <QByteArray>
#include <QString>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The platform and display asked for, by Qt's options or its environment.
struct AskedDisplay
{
    std::string platform;
    std::string display;
    std::string waylandDisplay;
};

AskedDisplay Asked; // read by the message handler, which can be given nothing

std::string fromEnvironment(const char *name)
{
    const char *value = std::getenv(name);
    return value != nullptr ? value : "";
}

AskedDisplay askedDisplay(int argc, char **argv)
{
    AskedDisplay asked{fromEnvironment("QT_QPA_PLATFORM"), fromEnvironment("DISPLAY"),
                       fromEnvironment("WAYLAND_DISPLAY")};
    for (int i = 1; i + 1 < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0)
            asked.platform = argv[++i];
        else if (std::strcmp(argv[i], "-display") == 0)
            asked.display = argv[++i];
    }
    return asked;
}

// The first platform Qt tries; with none named, the desktop's X or Wayland.
std::string noDisplayText(const AskedDisplay &asked)
{
    const std::string_view first = std::string_view(asked.platform).substr(0, asked.platform.find(';'));
    const bool x11 = first.empty() || first == "xcb";
    const bool wayland = first.empty() || first.starts_with("wayland");
    if (!x11 && !wayland)
        return "can't start Qt's platform \"" + std::string(first) + "\"";
    std::vector<std::string> tried;
    if (x11 && !asked.display.empty())
        tried.push_back("the display " + asked.display);
    if (wayland && (!asked.waylandDisplay.empty() || !x11))
        tried.push_back("the Wayland display " + (asked.waylandDisplay.empty() ? "wayland-0" : asked.waylandDisplay));
    if (tried.empty())
        return x11 && wayland ? "no display: neither DISPLAY nor WAYLAND_DISPLAY is set"
                              : "no display: DISPLAY is not set";
    return "can't open " + tried.front() + (tried.size() > 1 ? " nor " + tried.back() : "");
}

struct HeldMessage
{
    QtMsgType type;
    const char *category;
    QString text;
};
std::vector<HeldMessage> Held;

// Qt's messages while it opens the display wait: on success they go out as
// usual, and on failure the one line says it all.
void holdMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type != QtFatalMsg) {
        Held.push_back({type, context.category, text});
        return;
    }
    const std::string line = "corvane: " + noDisplayText(Asked) + ".\n";
    [[maybe_unused]] const ssize_t put = ::write(STDERR_FILENO, line.data(), line.size());
    // Nothing of the program's own is there yet to clean up.
    ::_exit(1);
}

} // namespace

std::unique_ptr<QApplication> StartApplication(int &argc, char **argv)
{
    Asked = askedDisplay(argc, argv);
    const QtMessageHandler usual = qInstallMessageHandler(holdMessage);
    auto application = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(usual);
    for (const HeldMessage &message : Held)
        usual(message.type, QMessageLogContext(nullptr, 0, nullptr, message.category), message.text);
    Held.clear();
    return application;
}
