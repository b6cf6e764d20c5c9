// SPDX-License-Identifier: MIT
#include "live_view.h"

#include "gif_animation.h"
#include "live_page.h"
#include "picture_colours.h"
#include "picture_file.h"

#include <microhttpd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <mutex>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Serves the latest screen, a GIF of all screens and a stream of new ones over HTTP, below a path
// that starts with a random token. LiveView::Start opens the listening socket and gives it to a
// Server, which runs libmicrohttpd on its own thread and a watcher on another. A new screen is
// encoded once, kept for the GIF and for late viewers, and queued for each open stream, whose
// connection sleeps while its queue is empty. Stopping wakes these connections before the daemon
// ends.
constexpr std::size_t TokenBytes = 16; // 128 bits
constexpr int ListenBacklog = 1024;
// Room above the limit that Admit applies, so that Admit refuses a newcomer before MHD's own limit
// is reached.
constexpr unsigned SpareConnections = 16;
constexpr std::size_t ConnectionMemory = std::size_t{16} * 1024; // request line and headers, and the send buffer
// The block size given to MHD for the event stream. A longer event is sent in pieces over several
// calls of ReadEvents.
constexpr std::size_t EventBlockBytes = std::size_t{8} * 1024;
// Tells the browser to wait 2000 ms before it reconnects a broken stream; the blank line ends the
// event.
constexpr char RetryEvent[] = "retry: 2000\n\n";
// A line that starts with a colon is a comment in an event stream: it puts bytes on the wire, and
// the page's script sees no event.
constexpr char KeepAliveEvent[] = ": keep-alive\n\n";
// The last frame of the session's GIF, which nothing has followed yet.
constexpr double LastFrameSeconds = 1;

// Draws the bytes from the kernel and writes each as two digits, high half first: 0xA7 becomes
// "a7", and 16 bytes give 32 characters, all of them fit for a URL and a header.
std::string RandomHex(std::size_t bytes)
{
    std::vector<std::uint8_t> random(bytes);
    std::size_t got = 0;
    while (got < bytes) {
        // One call may give fewer bytes than asked for or be interrupted by a signal, so the loop
        // goes on from `got` until the buffer is full.
        const ssize_t n = getrandom(random.data() + got, bytes - got, 0);
        if (n > 0)
            got += static_cast<std::size_t>(n);
        else if (errno != EINTR)
            throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : random) {
        text += Digits[byte >> 4];
        text += Digits[byte & 15];
    }
    return text;
}

// Takes three bytes at a time as a 24-bit word and cuts it into four 6-bit indices. A short last
// group counts its absent bytes as zero and marks them with "=": the single byte 0x4D gives
// indices 19 and 16, hence "TQ==".
std::string Base64(std::span<const std::uint8_t> bytes)
{
    static constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    // The division comes first, to round up to whole groups: 4 bytes make 2 groups and 8
    // characters.
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = bytes.size() - i;
        const unsigned word = (unsigned{bytes[i]} << 16) | (left > 1 ? unsigned{bytes[i + 1]} << 8 : 0U)
                              | (left > 2 ? unsigned{bytes[i + 2]} : 0U);
        text += Alphabet[(word >> 18) & 63];
        text += Alphabet[(word >> 12) & 63];
        text += left > 1 ? Alphabet[(word >> 6) & 63] : '=';
        text += left > 2 ? Alphabet[word & 63] : '=';
    }
    return text;
}

// "2027-01-03T14:05:23.123Z"
std::string IsoTime(std::chrono::system_clock::time_point time)
{
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count() % 1000;
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    std::array<char, 32> text{};
    const std::size_t length = std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%S", &parts);
    // Adding 1000 and cutting the first digit keeps the leading zeros: 7 ms becomes "1007", then
    // "007".
    return std::string(text.data(), length) + "." + std::to_string(1000 + milliseconds).substr(1) + "Z";
}

// The address that a packet to another network would leave from: connecting
// a UDP socket only looks its route up, and sends nothing. 192.0.2.1 is of no
// network (kept for documentation), so the default route takes it.
std::optional<std::string> DefaultRouteHost()
{
    const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return std::nullopt;
    sockaddr_in elsewhere{};
    elsewhere.sin_family = AF_INET;
    elsewhere.sin_port = htons(9);
    inet_pton(AF_INET, "192.0.2.1", &elsewhere.sin_addr);
    sockaddr_in own{};
    socklen_t length = sizeof own;
    std::optional<std::string> host;
    std::array<char, INET_ADDRSTRLEN> text{};
    // Once connected, the socket has the local address of the chosen route, which getsockname
    // reads back. If a step fails, the later ones are skipped and the host stays empty.
    if (connect(probe, reinterpret_cast<const sockaddr *>(&elsewhere), sizeof elsewhere) == 0
        && getsockname(probe, reinterpret_cast<sockaddr *>(&own), &length) == 0
        && inet_ntop(AF_INET, &own.sin_addr, text.data(), text.size()))
        host = text.data();
    close(probe);
    return host;
}

// The hosts by which the page is reached: for a server on every interface,
// the computer's reachable addresses (the loopback one when there is none).
std::vector<std::string> HostsOf(const std::string &host)
{
    if (host != "0.0.0.0")
        return {host};
    std::vector<std::string> hosts = ReachableHosts();
    if (hosts.empty())
        hosts.emplace_back("127.0.0.1");
    return hosts;
}

// Given to MHD as its logger in start(), and drops whatever it is told.
void QuietLog(void *, const char *, va_list) {}

} // namespace

// Lists the IPv4 addresses of the interfaces that are up and running, loopback left out and each
// address once, with the one of the default route first. Empty when the interfaces can't be read.
std::vector<std::string> ReachableHosts()
{
    std::vector<std::string> hosts;
    ifaddrs *interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
        return hosts;
    constexpr unsigned Working = IFF_UP | IFF_RUNNING;
    for (const ifaddrs *entry = interfaces; entry; entry = entry->ifa_next) {
        // An interface may come without an address, so the pointer is tested before the family is
        // read through it.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || (entry->ifa_flags & Working) != Working
            || (entry->ifa_flags & IFF_LOOPBACK) != 0)
            continue;
        sockaddr_in address{};
        std::memcpy(&address, entry->ifa_addr, sizeof address);
        std::array<char, INET_ADDRSTRLEN> text{};
        // Tests the address too, since one in 127.x.x.x can sit on an interface without the
        // loopback flag.
        if ((ntohl(address.sin_addr.s_addr) >> 24) != 127
            && inet_ntop(AF_INET, &address.sin_addr, text.data(), text.size())
            && std::find(hosts.begin(), hosts.end(), text.data()) == hosts.end())
            hosts.emplace_back(text.data());
    }
    freeifaddrs(interfaces);
    if (const std::optional<std::string> routed = DefaultRouteHost()) {
        const auto first = std::find(hosts.begin(), hosts.end(), *routed);
        // Moves the routed address to the front and keeps the order of the others: A, B, C with C
        // routed becomes C, A, B. An address that is not in the list is not added.
        if (first != hosts.end())
            std::rotate(hosts.begin(), first, first + 1);
    }
    return hosts;
}

std::optional<LiveViewAddress> ParseLiveViewAddress(const std::string &text)
{
    LiveViewAddress address;
    std::string portText = text;
    const std::size_t colon = text.rfind(':');
    if (colon != std::string::npos) {
        address.host = text.substr(0, colon);
        portText = text.substr(colon + 1);
        in_addr parsed{};
        if (inet_pton(AF_INET, address.host.c_str(), &parsed) != 1)
            return std::nullopt;
    }
    // Five digits at most keep stoi within an int and let no sign or space through. 99999 passes
    // here and is turned down by the range test below; 0 is accepted, and Start then gets a port
    // from the system.
    if (portText.empty() || portText.size() > 5
        || !std::all_of(portText.begin(), portText.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int port = std::stoi(portText);
    if (port > 65535)
        return std::nullopt;
    address.port = static_cast<std::uint16_t>(port);
    return address;
}

// Three kinds of thread meet here: the owner's, which show screens and stop the server; MHD's,
// which runs the static callbacks; and the watcher's. What they share and change is guarded by
// m_mutex. The static callbacks get the Server, or a Viewer that refers to it, as `cls`, so the
// Server must outlive the daemon.
class LiveView::Server
{
public:
    Server(const LiveViewLimits &limits, ViewersChanged viewersChanged, std::string host, std::uint16_t port)
        : m_limits(limits)
        , m_viewersChanged(std::move(viewersChanged))
        , m_host(std::move(host))
        , m_port(port)
        , m_token(RandomHex(TokenBytes))
    {
        std::string page = LivePageTemplate;
        const std::string nonce = RandomHex(TokenBytes);
        // Every mark gets the same nonce, since the policy below names just one. The search can go
        // on from `at` because the hex digits put there hold no braces.
        for (std::size_t at = page.find(NonceMark); at != std::string::npos; at = page.find(NonceMark, at))
            page.replace(at, std::strlen(NonceMark), nonce);
        m_csp = "default-src 'none'; script-src 'nonce-" + nonce + "'; style-src 'nonce-" + nonce
                + "'; img-src 'self' data:; connect-src 'self'; base-uri 'none'; form-action 'none'; "
                  "frame-ancestors 'none'";
        // The policy has to be complete before the first response is made, as secure() copies it
        // into the headers.
        m_page = bytesResponse(page, "text/html; charset=utf-8");
        m_notFound = bytesResponse("Not found\n", "text/plain; charset=utf-8");
        m_notAllowed = bytesResponse("Only GET and HEAD\n", "text/plain; charset=utf-8");
        MHD_add_response_header(m_notAllowed, "Allow", "GET, HEAD");
        m_eventsHead = bytesResponse("", "text/event-stream");
    }

    ~Server()
    {
        // First, so that no callback runs any more when the responses are given up.
        stop();
        for (MHD_Response *response : {m_page, m_notFound, m_notAllowed, m_eventsHead, m_png, m_gif})
            if (response)
                MHD_destroy_response(response);
    }

    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    // The errno of a failed start, or 0.
    int start(int listening)
    {
        // The socket is already listening, so the port argument is left at 0. `this` goes to
        // Admit, Answer and Notify alike. On failure the socket is still the caller's to close; on
        // success MHD closes it when it stops.
        m_daemon = MHD_start_daemon(
            MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME, 0, &Admit, this, &Answer, this,
            MHD_OPTION_LISTEN_SOCKET, listening, MHD_OPTION_CONNECTION_LIMIT, m_limits.connections + SpareConnections,
            MHD_OPTION_PER_IP_CONNECTION_LIMIT, m_limits.perAddress, MHD_OPTION_STRICT_FOR_CLIENT, 1,
            MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(m_limits.idle.count()),
            MHD_OPTION_CONNECTION_MEMORY_LIMIT, ConnectionMemory, MHD_OPTION_NOTIFY_CONNECTION, &Notify, this,
            MHD_OPTION_EXTERNAL_LOGGER, &QuietLog, nullptr, MHD_OPTION_END);
        // A failure that left errno at 0 is reported as EIO, because 0 means success to the
        // caller.
        if (!m_daemon)
            return errno != 0 ? errno : EIO;
        m_watcher = std::thread([this] { watch(); });
        return 0;
    }

    // Every connection closed at once, and the listening socket.
    void stop()
    {
        std::vector<MHD_Connection *> resumed;
        {
            const std::lock_guard lock(m_mutex);
            // A second call returns here, so the destructor can follow an earlier stop.
            if (m_stopping)
                return;
            // Set under the mutex, together with the collecting of sleepers: from then on
            // ReadEvents ends a stream instead of suspending it again, and stream() takes no new
            // viewer.
            m_stopping = true;
            for (Viewer *viewer : m_viewers)
                takeSuspended(*viewer, resumed);
        }
        m_wake.notify_all();
        // The watcher may still hold connections it has taken and not yet resumed. Joining it
        // makes sure that is done before the daemon stops, as MHD wants no connection suspended
        // then. After a failed start there is no thread to join.
        if (m_watcher.joinable())
            m_watcher.join();
        resume(resumed);
        if (m_daemon)
            MHD_stop_daemon(m_daemon);
        m_daemon = nullptr;
    }

    std::vector<std::string> urls() const
    {
        std::vector<std::string> urls;
        for (const std::string &host : HostsOf(m_host))
            urls.push_back("http://" + host + ":" + std::to_string(m_port) + "/" + m_token + "/");
        return urls;
    }
    std::uint16_t port() const { return m_port; }
    const std::string &token() const { return m_token; }

    int viewers() const
    {
        const std::lock_guard lock(m_mutex);
        return static_cast<int>(m_viewers.size());
    }

    void showScreen(const ScreenPlanes &screen, std::chrono::system_clock::time_point time)
    {
        // Encoded before the mutex is taken, so that the callbacks and the watcher don't wait for
        // it.
        const std::vector<std::uint8_t> png = EncodeScreen(screen, PictureFormat::Png, 1);
        MHD_Response *pngResponse =
            bytesResponse(std::string_view(reinterpret_cast<const char *>(png.data()), png.size()), "image/png");
        std::vector<MHD_Connection *> resumed;
        {
            const std::lock_guard lock(m_mutex);
            // Numbers start at 1, so a browser that gives no number, taken as 0, gets every recent
            // screen. The browser keeps the id and sends it back as Last-Event-ID when it
            // reconnects.
            const std::size_t number = m_screens.size() + 1;
            const std::string event = "id: " + std::to_string(number) + "\nevent: screen\ndata: " + R"({"n":)"
                                      + std::to_string(number) + R"(,"t":")" + IsoTime(time) + R"(","png":")"
                                      + Base64(png) + "\"}\n\n";
            // One string serves m_recent and all the queues, and is freed when the last of them
            // lets go of it.
            auto shared = std::make_shared<const std::string>(event);
            if (m_png)
                MHD_destroy_response(m_png);
            // Destroying a response only gives up this reference: a connection still sending the
            // old picture keeps it until it is done.
            m_png = pngResponse;
            if (m_gif)
                MHD_destroy_response(m_gif);
            // The GIF lacks the new screen, so it is dropped here and made again when someone asks
            // for it.
            m_gif = nullptr;
            m_screens.push_back(screen);
            m_times.push_back(time);
            m_recent.emplace_back(number, shared);
            // With a limit of 3, the fifth screen pushes out number 2 and leaves 3, 4 and 5 for
            // those who come later.
            if (m_recent.size() > m_limits.recentScreens)
                m_recent.pop_front();
            for (Viewer *viewer : m_viewers)
                if (queue(*viewer, shared))
                    takeSuspended(*viewer, resumed);
        }
        resume(resumed);
    }

private:
    static constexpr char NonceMark[] = "{{nonce}}";

    // One open event stream. MHD's response owns it and frees it through FreeViewer, while
    // m_viewers only points to it. The queue and the fields after it are used under m_mutex once
    // the viewer is listed there.
    struct Viewer
    {
        Server &server;
        MHD_Connection *connection = nullptr;
        std::deque<std::shared_ptr<const std::string>> queue;
        std::size_t sent = 0; // of the queue's first event
        // Set by ReadEvents when it has nothing to send and cleared by takeSuspended.
        bool suspended = false;
        // Never turned off again: the next ReadEvents ends the stream with an error.
        bool dropped = false;
    };

    // A connection as the watcher sees it: until its request is whole, it
    // has until the deadline.
    struct Connection
    {
        int socket = -1;
        std::chrono::steady_clock::time_point deadline;
        bool streaming = false;
    };

    MHD_Response *bytesResponse(std::string_view bytes, const char *type) const
    {
        // MHD copies the bytes, so the caller's buffer may go right after the call. The const_cast
        // is for the C signature.
        MHD_Response *response =
            MHD_create_response_from_buffer(bytes.size(), const_cast<char *>(bytes.data()), MHD_RESPMEM_MUST_COPY);
        if (!response)
            throw std::bad_alloc();
        secure(response, type);
        return response;
    }

    // Every response made here gets these headers, the event stream included. "no-referrer" keeps
    // the token in the address from reaching other sites, and "no-store" makes the browser fetch
    // the picture again, as its address stays the same from screen to screen.
    void secure(MHD_Response *response, const char *type) const
    {
        MHD_add_response_header(response, "Content-Type", type);
        MHD_add_response_header(response, "Content-Security-Policy", m_csp.c_str());
        MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
        MHD_add_response_header(response, "Referrer-Policy", "no-referrer");
        MHD_add_response_header(response, "X-Frame-Options", "DENY");
        MHD_add_response_header(response, "Cache-Control", "no-store");
    }

    // Adds the event to the viewer's queue; false, the viewer dropped, when
    // the queue is full: it reads too slowly or not at all.
    bool queue(Viewer &viewer, const std::shared_ptr<const std::string> &event)
    {
        if (viewer.dropped)
            return false;
        if (viewer.queue.size() >= m_limits.queuedScreens) {
            viewer.dropped = true;
            // `sent` may still point into the event dropped here. That does no harm, because
            // ReadEvents tests `dropped` before it reads the queue.
            viewer.queue.clear();
            // Shut down and not closed: the descriptor belongs to MHD, which sees the end of the
            // connection and closes it itself. The browser can then reconnect and catch up from
            // m_recent.
            if (const auto found = m_connections.find(viewer.connection); found != m_connections.end())
                shutdown(found->second.socket, SHUT_RDWR);
            return false;
        }
        viewer.queue.push_back(event);
        return true;
    }

    // Whoever turns `suspended` off resumes the connection, once, after
    // letting go of the mutex: MHD's own lock is never taken inside ours then.
    static void takeSuspended(Viewer &viewer, std::vector<MHD_Connection *> &resumed)
    {
        if (!viewer.suspended)
            return;
        viewer.suspended = false;
        resumed.push_back(viewer.connection);
    }

    static void resume(const std::vector<MHD_Connection *> &connections)
    {
        for (MHD_Connection *connection : connections)
            MHD_resume_connection(connection);
    }

    // Call without m_mutex: a callback that asks for viewers() locks it, and it can't be locked
    // twice by one thread.
    void viewersChanged(int viewers) const
    {
        if (m_viewersChanged)
            m_viewersChanged(viewers);
    }

    enum class Route { NotFound, Page, Png, Gif, Events };

    Route route(std::string_view path) const
    {
        // The slash, the token and the slash after it: 34 characters for a token of 32. The size
        // is tested first, so that the characters read below exist. What follows this prefix names
        // the resource, and nothing after it means the page.
        const std::size_t prefix = 1 + m_token.size() + 1;
        if (path.size() < prefix || path[0] != '/' || path.substr(1, m_token.size()) != m_token
            || path[prefix - 1] != '/')
            return Route::NotFound;
        const std::string_view rest = path.substr(prefix);
        if (rest.empty())
            return Route::Page;
        if (rest == "screen.png")
            return Route::Png;
        if (rest == "screen.gif")
            return Route::Gif;
        if (rest == "events")
            return Route::Events;
        return Route::NotFound;
    }

    // The session's GIF, made again only after a new screen.
    MHD_Response *gif()
    {
        if (!m_gif && !m_screens.empty()) {
            GifAnimation animation(FourGrayColours, 1);
            for (std::size_t i = 0; i < m_screens.size(); ++i) {
                // A frame lasts until the next screen came: arrivals at 0, 2.5 and 4 s give 2.5,
                // 1.5 and 1 s, the last from LastFrameSeconds.
                const double seconds = i + 1 < m_screens.size()
                                           ? std::chrono::duration<double>(m_times[i + 1] - m_times[i]).count()
                                           : LastFrameSeconds;
                animation.addScreen(m_screens[i], seconds);
            }
            const std::span<const std::uint8_t> bytes = animation.bytes();
            m_gif = bytesResponse(std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()),
                                  "image/gif");
        }
        return m_gif;
    }

    // At MHD's own limit it stops accepting, and the newcomers wait in the
    // listening queue; below it, this refuses them at once.
    static MHD_Result Admit(void *cls, const sockaddr *, socklen_t)
    {
        auto &self = *static_cast<Server *>(cls);
        const std::lock_guard lock(self.m_mutex);
        // Compares with the connections Notify has entered and not yet erased, so a place is free
        // again as soon as one closes.
        return self.m_connections.size() < self.m_limits.connections ? MHD_YES : MHD_NO;
    }

    static MHD_Result Answer(void *cls, MHD_Connection *connection, const char *url, const char *method, const char *,
                             const char *, std::size_t *, void **)
    {
        auto &self = *static_cast<Server *>(cls);
        const bool head = std::strcmp(method, MHD_HTTP_METHOD_HEAD) == 0;
        // Answered without the mutex, since this response is made in the constructor and stays the
        // same.
        if (!head && std::strcmp(method, MHD_HTTP_METHOD_GET) != 0)
            return MHD_queue_response(connection, MHD_HTTP_METHOD_NOT_ALLOWED, self.m_notAllowed);
        const Route route = self.route(url);
        // stream() takes the mutex itself, so it is called before the lock below. A HEAD request
        // gets the headers from m_eventsHead instead and opens no stream.
        if (route == Route::Events && !head)
            return self.stream(connection);
        // Held until the response is queued: MHD then has its own reference, and showScreen can't
        // destroy the picture between the test for null and its use.
        const std::lock_guard lock(self.m_mutex);
        self.answered(connection);
        switch (route) {
        case Route::Page:
            return MHD_queue_response(connection, MHD_HTTP_OK, self.m_page);
        case Route::Png:
            if (self.m_png)
                return MHD_queue_response(connection, MHD_HTTP_OK, self.m_png);
            break;
        case Route::Gif:
            if (MHD_Response *gif = self.gif())
                return MHD_queue_response(connection, MHD_HTTP_OK, gif);
            break;
        case Route::Events:
            return MHD_queue_response(connection, MHD_HTTP_OK, self.m_eventsHead);
        case Route::NotFound:
            break;
        }
        return MHD_queue_response(connection, MHD_HTTP_NOT_FOUND, self.m_notFound);
    }

    // The next request on the connection has its own time to come whole.
    void answered(MHD_Connection *connection)
    {
        if (const auto found = m_connections.find(connection); found != m_connections.end())
            found->second.deadline = std::chrono::steady_clock::now() + m_limits.request;
    }

    // The push channel: the recent screens the browser has not had (after
    // the Last-Event-ID it sends when it reconnects, or ?after=N), then
    // each new one.
    MHD_Result stream(MHD_Connection *connection)
    {
        std::size_t after = 0;
        const char *last = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Last-Event-ID");
        if (!last)
            last = MHD_lookup_connection_value(connection, MHD_GET_ARGUMENT_KIND, "after");
        if (last) {
            const std::string_view text(last);
            // Eleven digits at most fit the 64-bit number stoul returns. Other text is ignored,
            // which leaves 0 and sends all the recent screens.
            if (!text.empty() && text.size() < 12
                && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
                after = std::stoul(std::string(text));
        }
        auto viewer = std::make_unique<Viewer>(Viewer{*this, connection, {}, 0, false, false});
        int viewers = 0;
        {
            // The recent screens are copied and the viewer listed under one lock, so a screen
            // shown meanwhile is neither missed nor sent twice. With 3, 4 and 5 kept and `after`
            // 4, the queue holds the retry event and 5.
            const std::lock_guard lock(m_mutex);
            if (m_stopping)
                return MHD_NO;
            viewer->queue.push_back(std::make_shared<const std::string>(RetryEvent));
            for (const auto &[number, event] : m_recent)
                if (number > after)
                    viewer->queue.push_back(event);
            // From here the watcher's deadline no longer applies, as this request stays open for
            // as long as the viewer does.
            if (const auto found = m_connections.find(connection); found != m_connections.end())
                found->second.streaming = true;
            m_viewers.push_back(viewer.get());
            viewers = static_cast<int>(m_viewers.size());
        }
        // The response takes the viewer over and calls FreeViewer when it is destroyed. Only when
        // no response could be made is that done by hand.
        Viewer *owned = viewer.release();
        MHD_Response *response =
            MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, EventBlockBytes, &ReadEvents, owned, &FreeViewer);
        if (!response) {
            FreeViewer(owned);
            return MHD_NO;
        }
        secure(response, "text/event-stream");
        const MHD_Result queued = MHD_queue_response(connection, MHD_HTTP_OK, response);
        // Gives up this function's reference; the queued response lives on with the connection.
        MHD_destroy_response(response);
        viewersChanged(viewers);
        return queued;
    }

    // MHD calls this for the next piece of the stream. It fills the buffer from as many events as
    // fit and remembers how far it got: with two events of 60 bytes and room for 100, it sends the
    // first and 40 bytes of the second, and the next call starts at byte 40.
    static ssize_t ReadEvents(void *cls, std::uint64_t, char *buffer, std::size_t max)
    {
        Viewer &viewer = *static_cast<Viewer *>(cls);
        const std::lock_guard lock(viewer.server.m_mutex);
        if (viewer.server.m_stopping || viewer.dropped)
            return MHD_CONTENT_READER_END_WITH_ERROR;
        std::size_t written = 0;
        while (written < max && !viewer.queue.empty()) {
            const std::string &event = *viewer.queue.front();
            const std::size_t n = std::min(max - written, event.size() - viewer.sent);
            std::copy_n(event.data() + viewer.sent, n, buffer + written);
            written += n;
            viewer.sent += n;
            if (viewer.sent == event.size()) {
                viewer.queue.pop_front();
                viewer.sent = 0;
            }
        }
        // Nothing to send: out of MHD's loop until a screen or the keep-alive comes.
        if (written == 0) {
            // Set under the same lock that showed the queue empty, so an event queued afterwards
            // finds the flag and wakes the connection. Without the suspension, returning 0 would
            // make MHD ask again at once.
            viewer.suspended = true;
            MHD_suspend_connection(viewer.connection);
        }
        return static_cast<ssize_t>(written);
    }

    // Takes the viewer off the list under the mutex and deletes it at the end, so neither
    // showScreen nor the watcher can reach it any more.
    static void FreeViewer(void *cls)
    {
        std::unique_ptr<Viewer> viewer(static_cast<Viewer *>(cls));
        Server &server = viewer->server;
        int viewers = 0;
        {
            const std::lock_guard lock(server.m_mutex);
            std::erase(server.m_viewers, viewer.get());
            viewers = static_cast<int>(server.m_viewers.size());
        }
        server.viewersChanged(viewers);
    }

    static void Notify(void *cls, MHD_Connection *connection, void **, MHD_ConnectionNotificationCode code)
    {
        auto &self = *static_cast<Server *>(cls);
        const std::lock_guard lock(self.m_mutex);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            const MHD_ConnectionInfo *info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
            // The time for the first request runs from the moment of connecting. Without a
            // descriptor the entry holds -1, which the watcher passes over.
            self.m_connections[connection] =
                Connection{info ? info->connect_fd : -1, std::chrono::steady_clock::now() + self.m_limits.request};
        } else {
            // Called before MHD closes the socket, so the watcher never shuts another's down.
            self.m_connections.erase(connection);
        }
    }

    // Closes the connections whose request is late (a client sending a byte a
    // second keeps MHD's idle time-out from ever passing) and sends the
    // keep-alive, by which the viewers that went away are found.
    void watch()
    {
        using Clock = std::chrono::steady_clock;
        // A tenth of the request time, kept within 50 to 500 ms: ten seconds would give one second
        // and is cut to 500 ms. A connection is thus closed about one tick late at most.
        const auto tick = std::clamp<std::chrono::milliseconds>(m_limits.request / 10, std::chrono::milliseconds(50),
                                                                std::chrono::milliseconds(500));
        auto keepAliveAt = Clock::now() + m_limits.keepAlive;
        const auto keepAlive = std::make_shared<const std::string>(KeepAliveEvent);
        std::unique_lock lock(m_mutex);
        while (!m_stopping) {
            // Lets go of the mutex while it waits, and stop() cuts the wait short. Waking early
            // for no reason is harmless, as the times are compared anew.
            m_wake.wait_for(lock, tick);
            if (m_stopping)
                break;
            const auto now = Clock::now();
            for (auto &[connection, state] : m_connections)
                if (!state.streaming && state.deadline <= now && state.socket >= 0) {
                    shutdown(state.socket, SHUT_RDWR);
                    // Keeps the next ticks from shutting the same socket down again before MHD has
                    // closed it.
                    state.deadline = Clock::time_point::max();
                }
            if (now < keepAliveAt)
                continue;
            keepAliveAt = now + m_limits.keepAlive;
            std::vector<MHD_Connection *> resumed;
            for (Viewer *viewer : m_viewers)
                if (viewer->queue.empty() && queue(*viewer, keepAlive))
                    takeSuspended(*viewer, resumed);
            // The walk through the viewers is over, so the lists may change while the mutex is
            // free. The loop tests m_stopping again once it is taken back.
            lock.unlock();
            resume(resumed);
            lock.lock();
        }
    }

    LiveViewLimits m_limits;
    ViewersChanged m_viewersChanged;
    std::string m_host;
    std::uint16_t m_port = 0;
    std::string m_token;
    std::string m_csp;
    MHD_Daemon *m_daemon = nullptr;
    std::thread m_watcher;

    // Guards m_stopping, the PNG and GIF responses and the containers below. The other four
    // responses are set in the constructor and only read until the destructor.
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    MHD_Response *m_page = nullptr;
    MHD_Response *m_notFound = nullptr;
    MHD_Response *m_notAllowed = nullptr;
    MHD_Response *m_eventsHead = nullptr;
    MHD_Response *m_png = nullptr; // the latest screen's
    MHD_Response *m_gif = nullptr; // none until asked for since the latest screen
    // Every screen since the start, as the GIF shows them all: 2176 bytes each, so about 2.2 MB
    // for 1000.
    std::vector<ScreenPlanes> m_screens;
    // As long as m_screens and in the same order; showScreen adds to both under one lock.
    std::vector<std::chrono::system_clock::time_point> m_times;
    std::deque<std::pair<std::size_t, std::shared_ptr<const std::string>>> m_recent; // number, event
    std::vector<Viewer *> m_viewers;
    std::map<MHD_Connection *, Connection> m_connections;
};

// Binds and listens first, so that a port in use is reported by its own errno, then starts the
// Server on the socket. It returns either a view and 0, or null and the error.
LiveViewStart LiveView::Start(const LiveViewAddress &address, const LiveViewLimits &limits,
                              ViewersChanged viewersChanged)
{
    sockaddr_in socketAddress{};
    socketAddress.sin_family = AF_INET;
    socketAddress.sin_port = htons(address.port);
    if (inet_pton(AF_INET, address.host.c_str(), &socketAddress.sin_addr) != 1)
        return {nullptr, EINVAL};
    const int listening = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listening < 0)
        return {nullptr, errno};
    const int on = 1;
    // Lets a new start take the port while old connections on it are still in TIME_WAIT.
    setsockopt(listening, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in bound{};
    socklen_t boundLength = sizeof bound;
    // getsockname tells the port in use, which differs from the one asked for when that was 0;
    // urls() needs the real one.
    if (bind(listening, reinterpret_cast<const sockaddr *>(&socketAddress), sizeof socketAddress) != 0
        || listen(listening, ListenBacklog) != 0
        || getsockname(listening, reinterpret_cast<sockaddr *>(&bound), &boundLength) != 0) {
        // Saved before close, which may set errno itself.
        const int error = errno;
        close(listening);
        return {nullptr, error};
    }
    auto server = std::make_unique<Server>(limits, std::move(viewersChanged), address.host, ntohs(bound.sin_port));
    if (const int error = server->start(listening); error != 0) {
        close(listening);
        return {nullptr, error};
    }
    return {std::unique_ptr<LiveView>(new LiveView(std::move(server))), 0};
}

LiveView::LiveView(std::unique_ptr<Server> server)
    : m_server(std::move(server))
{
}

// Defined here, where Server is a complete type, as the unique_ptr needs that to delete it.
// Deleting it stops the server.
LiveView::~LiveView() = default;

std::vector<std::string> LiveView::urls() const
{
    return m_server->urls();
}

std::uint16_t LiveView::port() const
{
    return m_server->port();
}

// The reference is to the server's own string and ends with this LiveView.
const std::string &LiveView::token() const
{
    return m_server->token();
}

void LiveView::showScreen(const ScreenPlanes &screen, std::chrono::system_clock::time_point time)
{
    m_server->showScreen(screen, time);
}

int LiveView::viewers() const
{
    return m_server->viewers();
}
