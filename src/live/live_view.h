// SPDX-License-Identifier: MIT
#pragma once

#include "screen_planes.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Where the live view listens: an IPv4 address and a port (0: any free one).
struct LiveViewAddress
{
    std::string host = "127.0.0.1"; // "0.0.0.0": every interface
    std::uint16_t port = 0;
};

// What any one browser, or anyone at all, may hold of the server.
struct LiveViewLimits
{
    unsigned connections = 1000; // in all; past it a new one is closed at once
    unsigned perAddress = 32;    // from one IP address
    // A connection that sends or takes nothing this long is closed, the push
    // channel's keep-alive aside.
    std::chrono::seconds idle{10};
    // A request must be whole this long after its connection opened or the
    // answer before it went: a client that sends a byte a second is closed.
    std::chrono::milliseconds request{10'000};
    // Screens waiting for one viewer: past it the viewer is dropped.
    std::size_t queuedScreens = 128;
    // The screens a viewer gets at once when it connects, for its strip.
    std::size_t recentScreens = 64;
    std::chrono::milliseconds keepAlive{15'000};
};

class LiveView;

// A live view listening, or why it can't: the system's errno of the socket,
// the bind or the listen, or EINVAL for a host that is no IPv4 address.
struct LiveViewStart
{
    std::unique_ptr<LiveView> view;
    int error = 0;
};

// The screens served live over HTTP to any browser, under a path that starts
// with a random token of 128 bits, fresh at every start:
//   /TOKEN/            the page, which shows the screens as they come
//   /TOKEN/screen.png  the latest screen at 1x as --png writes it (404 before the first)
//   /TOKEN/screen.gif  the session so far, each screen shown until the next
//   /TOKEN/events      Server-Sent Events: each screen as "screen" events
//                      whose id is its number and data {"n":N,"t":"ISO TIME","png":"BASE64"}
// Only GET and HEAD are answered (405 otherwise) and anything else is 404.
//
// The server runs on a thread of its own; every member may be called from
// any one other thread. Destroying it closes every connection at once and
// the listening socket with them.
class LiveView
{
public:
    // Called on the server's thread whenever a viewer comes or goes.
    using ViewersChanged = std::function<void(int viewers)>;

    static LiveViewStart Start(const LiveViewAddress &address, const LiveViewLimits &limits = {},
                               ViewersChanged viewersChanged = {});
    ~LiveView();
    LiveView(const LiveView &) = delete;
    LiveView &operator=(const LiveView &) = delete;

    // The page's address, "http://127.0.0.1:8080/TOKEN/", by each host that
    // reaches it: for every interface, ReachableHosts' in their order, or the
    // loopback one when there is none.
    std::vector<std::string> urls() const;
    std::uint16_t port() const;
    const std::string &token() const;

    // Makes the screen the latest, received at `time`, and sends it to every viewer.
    void showScreen(const ScreenPlanes &screen, std::chrono::system_clock::time_point time);

    // Viewers connected to the push channel now.
    int viewers() const;

    class Server;

private:
    explicit LiveView(std::unique_ptr<Server> server);
    std::unique_ptr<Server> m_server;
};

// The IPv4 addresses by which other computers may reach this one: those of
// the interfaces up and running, loopback aside, the one that this computer
// reaches other networks from (its default route's) first.
std::vector<std::string> ReachableHosts();

// "HOST:PORT" or "PORT" as a LiveViewAddress (the host 127.0.0.1 when none is
// given); none for a host that is no IPv4 address or a port beyond 0 to 65535.
std::optional<LiveViewAddress> ParseLiveViewAddress(const std::string &text);
