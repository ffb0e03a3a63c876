/*
 * Serves hart::ip messages over TCP and UDP on one port, handing received bytes to a service
 * object and carrying out the ServiceOutput it returns. Each TCP connection has a Connection with
 * a capped reply queue, written one reply at a time; the service may end a connection, which
 * lingers until its replies are out, or ask for TLS, which starts once the queue drains. UDP
 * clients are keyed by sender endpoint; a sender asked to secure gets its own DTLS channel, and
 * all datagrams leave through one queue capped per endpoint. A 100 ms tick expires sessions,
 * retransmits DTLS flights and closes lingering connections.
 */
#include "sim/hart_ip_server.hpp"

#include <cerrno>
#include <exception>
#include <optional>

#include "hart/hart_ip.hpp"
#include "hart/numbers.hpp"
#include "refhost/bad_input.hpp"
#include "sim/secure_context.hpp"

namespace sim {
namespace {

using namespace std::chrono_literals;

// How often sessions are looked at for their inactivity time.
constexpr auto tickInterval = 100ms;
// How long a connection being closed may take to receive its last replies.
constexpr auto lingerTime = 1000ms;
// How long accepting pauses for want of descriptors, unless a connection closes first.
constexpr auto acceptPauseTime = 1000ms;

// Failures of accept that come back at once until a descriptor or some memory is free.
bool outOfResources(const asio::error_code& error) {
    // ENFILE has no asio error name, so it is built from the system category; any of these four
    // makes accept pause instead of retrying an error that returns at once.
    return error == asio::error::no_descriptors || error == asio::error_code(ENFILE, asio::system_category()) ||
           error == asio::error::no_buffer_space || error == asio::error::no_memory;
}

// The server port is set first, so a socket whose remote endpoint can no longer be read still
// yields a PeerAddress, with address and port left default-constructed.
PeerAddress peerOf(const asio::ip::tcp::socket& socket, std::uint16_t serverPort) {
    PeerAddress peer;
    peer.serverPort = serverPort;
    asio::error_code error;
    const auto remote = socket.remote_endpoint(error);
    if (error) {
        return peer;
    }
    peer.port = remote.port();
    // Only one of ipv4 and ipv6 is filled; the other keeps its default value.
    if (remote.address().is_v4()) {
        peer.ipv4 = remote.address().to_v4().to_bytes();
    } else {
        peer.ipv6 = remote.address().to_v6().to_bytes();
    }
    return peer;
}

// Like the socket form, but a received datagram's sender endpoint is always at hand, so there is
// no error path.
PeerAddress peerOf(const asio::ip::udp::endpoint& sender, std::uint16_t serverPort) {
    PeerAddress peer;
    peer.port = sender.port();
    peer.serverPort = serverPort;
    if (sender.address().is_v4()) {
        peer.ipv4 = sender.address().to_v4().to_bytes();
    } else {
        peer.ipv6 = sender.address().to_v6().to_bytes();
    }
    return peer;
}

// What the DTLS cookie binds: the sender's address and port.
hart::Bytes cookieInput(const PeerAddress& peer) {
    // Both address arrays, the unused one as it stands, then the port big-endian: port 5094
    // (0x13E6) appends 0x13 then 0xE6.
    hart::Bytes bytes(peer.ipv4.begin(), peer.ipv4.end());
    bytes.insert(bytes.end(), peer.ipv6.begin(), peer.ipv6.end());
    bytes.push_back(static_cast<std::uint8_t>(peer.port >> 8));
    bytes.push_back(static_cast<std::uint8_t>(peer.port & 0xFF));
    return bytes;
}

// A plaintext version 2 session initiate; a DTLS record starts with a content type (20 to 25), never with 2.
bool isSecuredInitiate(hart::ByteView datagram) {
    // The whole datagram must parse as exactly one message (count equals size), so trailing bytes
    // or a partial message do not count as an initiate.
    const auto parsed = hart::ip::parseMessage(datagram);
    return parsed.outcome == hart::ip::ParseResult::Outcome::message && parsed.count == datagram.size() &&
           parsed.message.version == hart::ip::secureVersion &&
           parsed.message.is(hart::ip::MessageType::request, hart::ip::MessageId::sessionInitiate);
}

// The service's policy is marked keyed exactly when a key is given, which is also when the TLS and
// DTLS contexts are built.
SecurityPolicy keyedBy(SecurityPolicy security, const devicelink::PresharedKey* key) {
    security.keyed = key != nullptr;
    return security;
}

}  // namespace

ListenAddress parseListenAddress(const std::string& text) {
    hart::ip::Endpoint endpoint;
    try {
        endpoint = hart::ip::splitEndpoint(text);
    } catch (const std::invalid_argument& error) {
        throw refhost::BadInput("--listen " + text + ": " + error.what());
    }
    if (!endpoint.port) {
        throw refhost::BadInput("--listen takes HOST:PORT or [IPV6]:PORT, not " + text);
    }
    asio::error_code error;
    // Only the error matters here; the constructor parses the host again.
    asio::ip::make_address(endpoint.host, error);
    if (error) {
        throw refhost::BadInput("--listen " + text + ": " + endpoint.host + " is no IPv4 or IPv6 address");
    }
    // The range check runs before narrowing, so 70000 is refused rather than wrapping to 4464.
    const auto value = hart::wholeNumber<unsigned>(*endpoint.port);
    if (!value || *value > 65535) {
        throw refhost::BadInput("--listen " + text + ": " + *endpoint.port + " is no port number (0 to 65535)");
    }
    return {endpoint.host, static_cast<std::uint16_t>(*value)};
}

// One accepted TCP client, held by shared pointer in every pending read, write, timer and
// handshake callback, so it outlives its removal from connections_; those callbacks learn of a
// close through socket.is_open().
struct HartIpServer::Connection {
    explicit Connection(asio::ip::tcp::socket s, ClientId client) : socket(std::move(s)), id(std::move(client)) {}
    asio::ip::tcp::socket socket;
    ClientId id;
    // Each read takes at most 1024 bytes, so a longer message reaches receiveStream across several
    // calls.
    std::array<std::uint8_t, 1024> buffer{};
    std::deque<hart::Bytes> queue;  // replies not yet written; the first is being written
    std::size_t queued = 0;         // their bytes
    // True from writeNext until its completion handler runs, so at most one async_write is
    // outstanding per connection.
    bool writing = false;
    // The session ended: the connection closes once its replies are out, or after the linger time.
    std::optional<std::chrono::milliseconds> closingSince;
    // After the initiate's answer has gone out: the TLS handshake, then everything inside TLS.
    bool tlsDue = false;
    // Wraps the same socket by reference, so closing socket also ends TLS; once set in handshake,
    // all reads and writes go through it.
    std::optional<asio::ssl::stream<asio::ip::tcp::socket&>> tls;
};

// TCP binds first and its actual port is read back, then UDP binds that same port, so a requested
// port 0 gives both transports one system-chosen port; a failing open, bind or listen throws out
// of the constructor.
HartIpServer::HartIpServer(asio::io_context& io, Loop& devices, const ListenAddress& address, ServiceLimits limits,
                           Clock clock, Notice notice, SecurityPolicy security, const devicelink::PresharedKey* key)
    : io_(io),
      service_(devices, limits, clock, keyedBy(std::move(security), key)),
      limits_(limits),
      clock_(std::move(clock)),
      notice_(std::move(notice)),
      acceptor_(io),
      datagrams_(io),
      ticker_(io),
      acceptPause_(io) {
    if (key != nullptr) {
        tls_.emplace(secureServerContext(*key));
        dtls_ = std::make_unique<devicelink::DtlsContext>(*key, devicelink::PskRole::server);
    }
    const auto ip = asio::ip::make_address(address.host);
    const asio::ip::tcp::endpoint endpoint(ip, address.port);
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(asio::ip::tcp::acceptor::reuse_address(true));
    acceptor_.bind(endpoint);
    acceptor_.listen();
    // Non-blocking so the synchronous accept loop in accept() gets would_block once the backlog is
    // empty instead of stalling the thread.
    acceptor_.non_blocking(true);
    port_ = acceptor_.local_endpoint().port();
    const asio::ip::udp::endpoint udp(ip, port_);
    datagrams_.open(udp.protocol());
    datagrams_.bind(udp);
    // Each of the three loops re-arms itself from its own completion handler.
    accept();
    receiveDatagram();
    tick();
}

// stop() returns at once if already stopped, so an earlier explicit stop leaves the destructor
// nothing to do.
HartIpServer::~HartIpServer() {
    try {
        stop();
    } catch (const std::exception&) {
        // Only cancelling the timers can fail, and their waits end with the io_context anyway.
    }
}

void HartIpServer::stop() {
    if (stopped_) {
        return;
    }
    stopped_ = true;
    service_.closeAll();
    asio::error_code ignored;
    acceptor_.close(ignored);
    datagrams_.close(ignored);
    ticker_.cancel();
    acceptPause_.cancel();
    // Closed sockets make pending reads and writes finish with errors; their handlers see stopped_
    // and return, and clearing the map leaves each Connection to those handlers.
    for (auto& [id, connection] : connections_) {
        connection->socket.close(ignored);
    }
    connections_.clear();
    securedSenders_.clear();
    outgoingDatagrams_.clear();
    queuedDatagramBytes_.clear();
}

void HartIpServer::accept() {
    acceptor_.async_accept([this](const asio::error_code& error, asio::ip::tcp::socket socket) {
        if (stopped_) {
            return;
        }
        // After the loop, failure holds the error that ended the synchronous accepts, normally
        // would_block, which is no resource error and so re-arms async_accept.
        auto failure = error;
        if (!failure) {
            take(std::move(socket));
            // The rest of the backlog at once: the thread comes back here only once per round of busy clients.
            for (;;) {
                asio::ip::tcp::socket next(io_);
                acceptor_.accept(next, failure);
                if (failure) {
                    break;
                }
                take(std::move(next));
            }
        }
        // No re-arm here: accepting resumes from pauseAccepting's timer or from close().
        if (outOfResources(failure)) {
            pauseAccepting(failure);
            return;
        }
        accept();
    });
}

void HartIpServer::take(asio::ip::tcp::socket socket) {
    // The first connection accepted after an outage reports recovery, once.
    if (shortOfResources_) {
        shortOfResources_ = false;
        if (notice_) {
            notice_("accepting connections again");
        }
    }
    // Ids count up and never repeat within one server: the third accepted socket is "tcp 3" even
    // if earlier ones were refused.
    const auto id = "tcp " + std::to_string(++nextConnection_);
    // Beyond the cap the socket closes as it goes out of scope: the client sees the connection end.
    if (service_.connect(id, peerOf(socket, port_))) {
        auto connection = std::make_shared<Connection>(std::move(socket), id);
        connections_[id] = connection;
        read(connection);
    }
}

void HartIpServer::pauseAccepting(const asio::error_code& error) {
    // shortOfResources_ keeps the notice to one per outage, while the timer is set again on every
    // failed retry.
    if (!shortOfResources_) {
        shortOfResources_ = true;
        if (notice_) {
            notice_("cannot accept connections (" + error.message() +
                    "); accepting again when a connection closes, or in a second");
        }
    }
    acceptPaused_ = true;
    acceptPause_.expires_after(acceptPauseTime);
    acceptPause_.async_wait([this](const asio::error_code& waited) {
        // A wait cancelled by resumeAccepting or stop ends with an error, so accepting is not
        // resumed twice.
        if (!waited) {
            resumeAccepting();
        }
    });
}

void HartIpServer::resumeAccepting() {
    // Keeps close() from starting a second async_accept while one is already pending.
    if (!acceptPaused_ || stopped_) {
        return;
    }
    acceptPaused_ = false;
    acceptPause_.cancel();
    accept();
}

void HartIpServer::read(const std::shared_ptr<Connection>& connection) {
    auto received = [this, connection](const asio::error_code& error, std::size_t count) {
        if (stopped_ || !connection->socket.is_open()) {
            return;
        }
        // Any error, end of stream included, closes the connection and disconnects the client from
        // the service.
        if (error) {
            close(connection->id);
            return;
        }
        send(connection, service_.receiveStream(connection->id, hart::ByteView(connection->buffer.data(), count)));
        // No read is armed while closing or while a TLS handshake waits for the queue to drain, so
        // no plaintext read can take bytes meant for the handshake.
        if (connection->socket.is_open() && !connection->closingSince && !connection->tlsDue) {
            read(connection);
        }
    };
    if (connection->tls) {
        connection->tls->async_read_some(asio::buffer(connection->buffer), std::move(received));
    } else {
        connection->socket.async_read_some(asio::buffer(connection->buffer), std::move(received));
    }
}

// Reached only once the reply queue is empty, from send or writeNext, so the plaintext answer to
// the initiate goes out before any TLS bytes; on success reading resumes through TLS.
void HartIpServer::handshake(const std::shared_ptr<Connection>& connection) {
    connection->tlsDue = false;
    connection->tls.emplace(connection->socket, *tls_);
    connection->tls->async_handshake(asio::ssl::stream_base::server, [this, connection](const asio::error_code& error) {
        if (stopped_ || !connection->socket.is_open()) {
            return;  // closed meanwhile: the handshake ran out of time, or the server stops
        }
        if (error) {
            service_.handshakeFailed(connection->id);
            close(connection->id);
            return;
        }
        service_.handshakeDone(connection->id);
        read(connection);
    });
}

void HartIpServer::send(const std::shared_ptr<Connection>& connection, const ServiceOutput& output) {
    for (const auto& message : output.messages) {
        // Undelayed replies are queued in order at once; each delayed one gets a timer that holds
        // the bytes and a pointer to itself, keeping it alive until it fires.
        if (message.delay.count() == 0) {
            enqueue(connection, message.bytes);
            continue;
        }
        auto timer = std::make_shared<asio::steady_timer>(io_, message.delay);
        timer->async_wait([this, connection, bytes = message.bytes, timer](const asio::error_code& error) {
            if (!error && !stopped_ && connection->socket.is_open()) {
                enqueue(connection, bytes);
            }
        });
    }
    // Closing starts the linger clock: with a write in progress, writeNext closes once the queue
    // empties, or tick closes it after lingerTime; a close in the same output wins over startTls.
    if (output.close && connection->socket.is_open()) {
        connection->closingSince = clock_();
        if (!connection->writing) {
            close(connection->id);
        }
        return;
    }
    if (output.startTls && connection->socket.is_open()) {
        connection->tlsDue = true;
        if (!connection->writing) {
            handshake(connection);
        }
    }
}

void HartIpServer::enqueue(const std::shared_ptr<Connection>& connection, hart::Bytes bytes) {
    if (!connection->socket.is_open()) {
        return;  // dropped by an earlier reply of the same batch
    }
    // Going over queuedBytes closes the whole connection rather than dropping one reply: with a
    // cap of 4096 and 4000 queued, a 200-byte reply closes it.
    if (connection->queued + bytes.size() > limits_.queuedBytes) {
        close(connection->id);
        return;
    }
    connection->queued += bytes.size();
    connection->queue.push_back(std::move(bytes));
    if (!connection->writing) {
        writeNext(connection);
    }
}

// The queue front is written in full, and queued shrinks only after completion, so the cap also
// counts bytes in flight; after the last reply a closing connection closes before any pending
// handshake is started.
void HartIpServer::writeNext(const std::shared_ptr<Connection>& connection) {
    connection->writing = true;
    auto written = [this, connection](const asio::error_code& error, std::size_t) {
        if (stopped_ || !connection->socket.is_open()) {
            return;
        }
        if (error) {
            close(connection->id);
            return;
        }
        connection->queued -= connection->queue.front().size();
        connection->queue.pop_front();
        connection->writing = false;
        if (!connection->queue.empty()) {
            writeNext(connection);
        } else if (connection->closingSince) {
            close(connection->id);
        } else if (connection->tlsDue) {
            handshake(connection);
        }
    };
    if (connection->tls) {
        asio::async_write(*connection->tls, asio::buffer(connection->queue.front()), std::move(written));
    } else {
        asio::async_write(connection->socket, asio::buffer(connection->queue.front()), std::move(written));
    }
}

// datagram_ and sender_ belong to the single outstanding receive, so the handler reads them before
// re-arming.
void HartIpServer::receiveDatagram() {
    datagrams_.async_receive_from(
        asio::buffer(datagram_), sender_, [this](const asio::error_code& error, std::size_t count) {
            if (stopped_) {
                return;
            }
            if (!error) {
                // Each sender endpoint is its own client, "udp ADDRESS:PORT", so repeated
                // datagrams from it reach one session.
                const auto client = "udp " + sender_.address().to_string() + ":" + std::to_string(sender_.port());
                const hart::ByteView bytes(datagram_.data(), count);
                if (securedSenders_.contains(client)) {
                    receiveSecured(client, bytes);
                } else {
                    const auto peer = peerOf(sender_, port_);
                    const auto output = service_.receiveDatagram(client, bytes, peer);
                    sendDatagrams(client, sender_, output);
                    // The sender moves to secured handling only after the plaintext answer is
                    // queued; without dtls_ the request is ignored and the sender stays plaintext.
                    if (output.startTls && dtls_) {
                        securedSenders_[client] = {sender_, peer, nullptr};
                    }
                }
            }
            // Re-armed after errors too, so one failed receive does not end UDP service.
            receiveDatagram();
        });
}

void HartIpServer::receiveSecured(const ClientId& client, hart::ByteView datagram) {
    auto& sender = securedSenders_.at(client);
    if (!(sender.channel && sender.channel->established()) && isSecuredInitiate(datagram)) {
        // The client did not get our answer and asks again: answered again in plaintext, and its handshake starts
        // over; the service keeps the one session.
        const auto output = service_.receiveDatagram(client, datagram, sender.peer);
        sender.channel.reset();
        for (const auto& message : output.messages) {
            enqueueDatagram(sender.at, message.bytes);
        }
        return;
    }
    // No channel yet: a fresh DtlsChannel judges this datagram with a cookie bound to this sender;
    // if it is refused, only its reply, if any, goes out and no channel is stored.
    if (!sender.channel) {
        auto hello = std::make_unique<devicelink::DtlsChannel>(*dtls_, cookieInput(sender.peer));
        hart::Bytes reply;
        if (!hello->admit(datagram, reply)) {
            if (!reply.empty()) {
                enqueueDatagram(sender.at, std::move(reply));
            }
            return;
        }
        sender.channel = std::move(hello);
        // advance's result is handled like any later datagram's, with the channel not yet
        // established.
        afterDtls(client, sender.channel->advance(), false);
        return;
    }
    // Read before receive, so afterDtls can tell a handshake finished by this datagram from one
    // already done.
    const bool wasEstablished = sender.channel->established();
    afterDtls(client, sender.channel->receive(datagram), wasEstablished);
}

void HartIpServer::afterDtls(const ClientId& client, const devicelink::DtlsChannel::Progress& progress,
                             bool wasEstablished) {
    const auto& sender = securedSenders_.at(client);
    // Copied because this method may erase the map entry that sender refers to.
    const auto at = sender.at;
    const auto peer = sender.peer;
    for (const auto& datagram : progress.datagrams) {
        enqueueDatagram(at, datagram);
    }
    // Failure or close before establishment is a failed handshake for the service; after it, a
    // disconnect.
    if (progress.failure || progress.closed) {
        if (wasEstablished) {
            service_.disconnect(client);
        } else {
            service_.handshakeFailed(client);
        }
        securedSenders_.erase(client);
        return;
    }
    if (!wasEstablished && sender.channel->established()) {
        service_.handshakeDone(client);
    }
    for (const auto& message : progress.messages) {
        // Decrypted messages go to the service like plaintext datagrams; the replies are sealed in
        // sendMessageDatagram since the client is still secured.
        sendDatagrams(client, at, service_.receiveDatagram(client, message, peer));
    }
    if (!service_.hasSession(client)) {
        securedSenders_.erase(client);  // closed by its client: a new session starts with a new initiate
    }
}

void HartIpServer::retransmitFlights() {
    // Due clients are collected first and handled afterwards, because afterDtls may erase map
    // entries during the loop.
    std::vector<ClientId> due;
    for (const auto& [client, sender] : securedSenders_) {
        const auto left = sender.channel ? sender.channel->retransmitDue() : std::nullopt;
        if (left && left->count() == 0) {
            due.push_back(client);
        }
    }
    for (const auto& client : due) {
        auto& channel = *securedSenders_.at(client).channel;
        // The current established state is passed, so a failing retransmit after establishment
        // disconnects instead of failing the handshake.
        afterDtls(client, channel.retransmit(), channel.established());
    }
}

void HartIpServer::sendDatagrams(const ClientId& client, const asio::ip::udp::endpoint& to,
                                 const ServiceOutput& output) {
    for (const auto& message : output.messages) {
        if (message.delay.count() == 0) {
            sendMessageDatagram(client, to, message.bytes);
            continue;
        }
        auto timer = std::make_shared<asio::steady_timer>(io_, message.delay);
        // Client and endpoint are captured by value, and whether to seal is decided again when the
        // timer fires.
        timer->async_wait([this, client, to, bytes = message.bytes, timer](const asio::error_code& error) {
            if (!error && !stopped_) {
                sendMessageDatagram(client, to, bytes);
            }
        });
    }
}

void HartIpServer::sendMessageDatagram(const ClientId& client, const asio::ip::udp::endpoint& to,
                                       const hart::Bytes& message) {
    const auto secured = securedSenders_.find(client);
    if (secured == securedSenders_.end()) {
        enqueueDatagram(to, message);
    } else if (secured->second.channel && secured->second.channel->established()) {
        enqueueDatagram(to, secured->second.channel->seal(message));
    }
    // A secured session that ended meanwhile: its late reply is lost, never sent in the clear.
}

void HartIpServer::enqueueDatagram(const asio::ip::udp::endpoint& to, hart::Bytes bytes) {
    // Caps bytes waiting per endpoint; over the cap only the new datagram is dropped: with a 4096
    // cap and 4000 waiting, a 200-byte datagram is lost but a 96-byte one is taken.
    auto& queued = queuedDatagramBytes_[to];
    if (queued + bytes.size() > limits_.queuedBytes) {
        return;  // lost, as a datagram may be
    }
    queued += bytes.size();
    outgoingDatagrams_.push_back({to, std::move(bytes)});
    if (!sendingDatagram_) {
        sendNextDatagram();
    }
}

// The send itself is tried at once; only a full socket buffer makes it wait.
void HartIpServer::sendNextDatagram() {
    // Only one send at a time; the entry stays at the queue front until its handler runs, so its
    // buffer stays valid during the send.
    sendingDatagram_ = true;
    const auto& next = outgoingDatagrams_.front();
    datagrams_.async_send_to(asio::buffer(next.bytes), next.to, [this](const asio::error_code&, std::size_t) {
        if (stopped_) {
            return;
        }
        // A datagram that could not be sent is lost; the client asks again.
        const auto& sent = outgoingDatagrams_.front();
        const auto queued = queuedDatagramBytes_.find(sent.to);
        queued->second -= sent.bytes.size();
        // An endpoint's count is removed at zero, so the map keeps only endpoints with bytes
        // waiting.
        if (queued->second == 0) {
            queuedDatagramBytes_.erase(queued);
        }
        outgoingDatagrams_.pop_front();
        sendingDatagram_ = false;
        if (!outgoingDatagrams_.empty()) {
            sendNextDatagram();
        }
    });
}

// Each round expires idle sessions, retransmits due DTLS flights, closes connections past their
// linger time, then re-arms; an error or stop ends the chain.
void HartIpServer::tick() {
    ticker_.expires_after(tickInterval);
    ticker_.async_wait([this](const asio::error_code& error) {
        if (error || stopped_) {
            return;
        }
        for (const auto& client : service_.expire()) {
            close(client);
        }
        retransmitFlights();
        const auto now = clock_();
        // Gathered first because close erases from connections_, which would break the loop over
        // it.
        std::vector<ClientId> lingering;
        for (const auto& [id, connection] : connections_) {
            // With closingSince 5000 ms and now 6001 ms, 1001 ms exceeds lingerTime and it closes;
            // at exactly 1000 ms it waits another tick.
            if (connection->closingSince && now - *connection->closingSince > lingerTime) {
                lingering.push_back(id);
            }
        }
        for (const auto& client : lingering) {
            close(client);
        }
        tick();
    });
}

// Serves both transports: the service and securedSenders_ drop the id either way, and only a TCP
// id finds a socket. Shutdown before close ends the stream for the peer; pending handlers then see
// the closed socket and stop.
void HartIpServer::close(const ClientId& client) {
    service_.disconnect(client);
    securedSenders_.erase(client);
    const auto found = connections_.find(client);
    if (found == connections_.end()) {
        return;
    }
    asio::error_code ignored;
    found->second->socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    found->second->socket.close(ignored);
    connections_.erase(found);
    resumeAccepting();  // a descriptor came free
}

}  // namespace sim
