// SPDX-License-Identifier: MIT
#include "device_line.h"

#include "port_lock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace sim {

namespace {

using Clock = std::chrono::steady_clock;

std::runtime_error systemError(const std::string &what)
{
    return std::runtime_error(what + ": " + std::strerror(errno));
}

void makeRaw(int fd, bool withSpeed)
{
    termios settings{};
    if (tcgetattr(fd, &settings) != 0)
        throw systemError("tcgetattr");
    cfmakeraw(&settings);
    settings.c_cflag |= CLOCAL | CREAD;
    settings.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS | CSTOPB | PARENB);
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    if (withSpeed) {
        cfsetispeed(&settings, B9600);
        cfsetospeed(&settings, B9600);
    }
    if (tcsetattr(fd, TCSANOW, &settings) != 0)
        throw systemError("tcsetattr");
}

int pollFor(int fd, short events, int timeoutMilliseconds)
{
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, timeoutMilliseconds);
    return ready > 0 ? entry.revents : 0;
}

} // namespace

std::unique_ptr<DeviceLine> DeviceLine::createPty()
{
    std::unique_ptr<DeviceLine> line(new DeviceLine);
    // A pseudo-terminal's number is free again as soon as its other end is
    // closed, while the program that had it may not have noticed yet and still
    // holds its lock file. Numbers still locked are passed over, and kept
    // until a free one is found so that they don't come round again.
    std::vector<int> passedOver;
    char name[128] = {};
    for (;;) {
        line->m_master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (line->m_master < 0)
            throw systemError("posix_openpt");
        fcntl(line->m_master, F_SETFD, FD_CLOEXEC);
        if (grantpt(line->m_master) != 0 || unlockpt(line->m_master) != 0)
            throw systemError("grantpt");
        if (ptsname_r(line->m_master, name, sizeof name) != 0)
            throw systemError("ptsname");
        const std::string lock = std::string(SerialLockFolder) + "/" + LockFileName(name);
        if (::access(lock.c_str(), F_OK) != 0 || passedOver.size() >= 16)
            break;
        passedOver.push_back(line->m_master);
    }
    for (const int fd : passedOver)
        ::close(fd);
    line->m_path = name;
    line->m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (line->m_slave < 0)
        throw systemError("open " + line->m_path);
    // Raw from the start: a program that restores the settings it found on
    // closing leaves the line raw, never echoing.
    makeRaw(line->m_slave, false);
    // Packet mode: the master learns when the other end drops its input, which
    // a program does right after opening the port.
    int on = 1;
    if (ioctl(line->m_master, TIOCPKT, &on) != 0)
        throw systemError("TIOCPKT");
    line->takeFlushReport();
    return line;
}

std::unique_ptr<DeviceLine> DeviceLine::openDevice(const std::string &path)
{
    std::unique_ptr<DeviceLine> line(new DeviceLine);
    line->m_path = path;
    line->m_device = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (line->m_device < 0)
        throw systemError("open " + path);
    makeRaw(line->m_device, true);
    return line;
}

DeviceLine::~DeviceLine()
{
    hangUp();
}

void DeviceLine::hangUp()
{
    for (int *fd : {&m_device, &m_slave, &m_master}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

bool DeviceLine::lineSettings(termios &settings) const
{
    return m_slave >= 0 && tcgetattr(m_slave, &settings) == 0;
}

bool DeviceLine::takeFlushReport()
{
    bool flushed = false;
    std::uint8_t packet[512];
    for (;;) {
        const ssize_t got = ::read(m_master, packet, sizeof packet);
        if (got <= 0)
            break;
        // A first byte of 0 carries data the other end wrote or echoed; else it is a status report.
        if (packet[0] != TIOCPKT_DATA && (packet[0] & TIOCPKT_FLUSHREAD) != 0)
            flushed = true;
    }
    return flushed;
}

bool DeviceLine::waitForOpen(const std::atomic<bool> &stop, int timeoutMilliseconds)
{
    if (m_master < 0)
        return true;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    bool opened = false;
    while (!stop) {
        if (timeoutMilliseconds >= 0 && Clock::now() >= deadline)
            return false;
        // Once it has been opened, wait for its set-up to go quiet.
        const int revents = pollFor(m_master, POLLIN, opened ? 20 : 50);
        if (revents & POLLIN) {
            opened = takeFlushReport() || opened;
            continue;
        }
        if (opened)
            return true;
    }
    return false;
}

bool DeviceLine::openedWithin(int milliseconds, const std::atomic<bool> &stop)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (!stop && Clock::now() < deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        const int wait = static_cast<int>(std::clamp<long long>(left, 0, 50));
        if (m_master < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        } else if ((pollFor(m_master, POLLIN, wait) & POLLIN) && takeFlushReport()) {
            return true;
        }
    }
    return false;
}

DeviceLine::SendEnd DeviceLine::send(const std::vector<std::uint8_t> &bytes, const Pacing &pacing,
                                     const std::atomic<bool> &stop)
{
    const int fd = m_master >= 0 ? m_master : m_device;
    if (fd < 0)
        return SendEnd::Failed;
    std::mt19937 random(pacing.seed);
    const bool paced = pacing.bitsPerSecond > 0;
    const int minChunk =
        std::max(1, pacing.minChunk > 0 ? pacing.minChunk : (paced ? 4 : static_cast<int>(bytes.size())));
    const int maxChunk = std::max(minChunk, pacing.maxChunk > 0 ? pacing.maxChunk : minChunk);
    std::uniform_int_distribution<int> chunkSize(minChunk, maxChunk);

    const auto start = Clock::now();
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        if (stop)
            return SendEnd::Stopped;
        if (paced) {
            // Byte n leaves the device when the line has carried the n before it.
            const auto due =
                start + std::chrono::microseconds(static_cast<long long>(sent) * 10'000'000LL / pacing.bitsPerSecond);
            while (Clock::now() < due) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
                if (m_master >= 0
                    && (pollFor(m_master, POLLIN, static_cast<int>(std::max<long long>(left, 0))) & POLLIN)) {
                    if (takeFlushReport())
                        return SendEnd::Reopened;
                } else if (m_master < 0) {
                    std::this_thread::sleep_until(due);
                }
                if (stop)
                    return SendEnd::Stopped;
            }
        }
        if (m_master >= 0 && takeFlushReport())
            return SendEnd::Reopened;
        const std::size_t piece = std::min(bytes.size() - sent, static_cast<std::size_t>(chunkSize(random)));
        std::size_t written = 0;
        while (written < piece) {
            const ssize_t n = ::write(fd, bytes.data() + sent + written, piece - written);
            if (n > 0) {
                written += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                return SendEnd::Failed;
            // The other end reads nothing for now: wait for room, keep listening.
            const int revents = pollFor(fd, m_master >= 0 ? POLLOUT | POLLIN : POLLOUT, 50);
            if ((revents & POLLIN) && takeFlushReport())
                return SendEnd::Reopened;
            if (stop)
                return SendEnd::Stopped;
        }
        sent += piece;
    }
    if (m_device >= 0)
        tcdrain(m_device);
    return SendEnd::Sent;
}

} // namespace sim
