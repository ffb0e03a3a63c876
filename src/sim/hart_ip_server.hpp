// The simulated transmitter as a HART-IP server: TCP and UDP on one port,
// on one io_context thread, so that requests are served one at a time.
//
// No client can hold up another: nothing on the thread ever waits for a
// client. Replies leave at once when the client takes them and otherwise wait
// in a bounded queue per client; a TCP client whose queue is full is dropped,
// a UDP client loses its replies. Connections are capped, closed when they
// initiate no session in time or their session runs out of inactivity time,
// and accepting pauses while the process is out of descriptors.
//
// With a pre-shared key, a connection whose version 2 initiate was answered
// turns to TLS on the same socket; reads wait until the handshake is done. A
// UDP sender whose version 2 initiate was answered turns to DTLS: from then on
// only DTLS records from its address and port are taken (a plaintext datagram
// that claims to come from it is dropped), the ClientHello passes the cookie
// exchange before the server keeps anything of the handshake, and the other
// clients are served meanwhile. Until its handshake is done it may repeat the
// plaintext initiate (our answer was lost): it is answered again and its
// handshake starts over, in the same session.
#pragma once

#include <asio.hpp>
#include <asio/ssl.hpp>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "link/dtls_channel.hpp"
#include "link/preshared_key.hpp"
#include "sim/hart_ip_service.hpp"

namespace sim {

struct ListenAddress {
    std::string host = "127.0.0.1";
    std::uint16_t port = hart::ip::defaultPort;
};

// "ADDRESS:PORT", an IPv6 address in brackets ("[::1]:5094"); throws refhost::BadInput naming the text when it is not.
ListenAddress parseListenAddress(const std::string& text);

class HartIpServer {
public:
    // What an operator should hear of: accepting paused and resumed.
    using Notice = std::function<void(const std::string&)>;

    // Binds TCP, then UDP on the port TCP got (port 0 picks a free one);
    // throws std::system_error naming the address when it cannot.
    // A key serves secured sessions, TLS on TCP and DTLS on UDP (the policy's
    // `keyed` follows it); it must outlive the server.
    HartIpServer(asio::io_context& io, Loop& devices, const ListenAddress& address, ServiceLimits limits, Clock clock,
                 Notice notice = {}, SecurityPolicy security = {}, const devicelink::PresharedKey* key = nullptr);
    HartIpServer(const HartIpServer&) = delete;
    HartIpServer& operator=(const HartIpServer&) = delete;
    HartIpServer(HartIpServer&&) = delete;
    HartIpServer& operator=(HartIpServer&&) = delete;
    ~HartIpServer();

    [[nodiscard]] std::uint16_t port() const { return port_; }
    // Closes every session and connection and stops listening.
    void stop();
    [[nodiscard]] std::size_t sessions() const { return service_.sessions(); }
    [[nodiscard]] HartIpService& service() { return service_; }

private:
    struct Connection;
    struct Datagram {
        asio::ip::udp::endpoint to;
        hart::Bytes bytes;
    };
    // A UDP client after its secured initiate: no channel until its ClientHello passed the cookie exchange.
    struct SecuredSender {
        asio::ip::udp::endpoint at;
        PeerAddress peer;
        std::unique_ptr<devicelink::DtlsChannel> channel;
    };

    void accept();
    // A connection accepted: served, or closed at once beyond the cap.
    void take(asio::ip::tcp::socket socket);
    // Out of descriptors (or memory): wait for a connection to close, or a while.
    void pauseAccepting(const asio::error_code& error);
    void resumeAccepting();
    void read(const std::shared_ptr<Connection>& connection);
    void send(const std::shared_ptr<Connection>& connection, const ServiceOutput& output);
    void enqueue(const std::shared_ptr<Connection>& connection, hart::Bytes bytes);
    void writeNext(const std::shared_ptr<Connection>& connection);
    void handshake(const std::shared_ptr<Connection>& connection);
    void receiveDatagram();
    void sendDatagrams(const ClientId& client, const asio::ip::udp::endpoint& to, const ServiceOutput& output);
    // One message to a UDP client, inside DTLS when its session is a secured one.
    void sendMessageDatagram(const ClientId& client, const asio::ip::udp::endpoint& to, const hart::Bytes& message);
    void receiveSecured(const ClientId& client, hart::ByteView datagram);
    // What a DTLS step gave: datagrams out, the handshake's end, messages for the service.
    void afterDtls(const ClientId& client, const devicelink::DtlsChannel::Progress& progress, bool wasEstablished);
    void retransmitFlights();
    void enqueueDatagram(const asio::ip::udp::endpoint& to, hart::Bytes bytes);
    void sendNextDatagram();
    void tick();
    // Ends the client's session and connection, whatever is still queued.
    void close(const ClientId& client);

    asio::io_context& io_;
    HartIpService service_;
    ServiceLimits limits_;
    Clock clock_;
    Notice notice_;
    std::optional<asio::ssl::context> tls_;
    std::unique_ptr<devicelink::DtlsContext> dtls_;
    std::map<ClientId, SecuredSender> securedSenders_;
    asio::ip::tcp::acceptor acceptor_;
    asio::ip::udp::socket datagrams_;
    asio::steady_timer ticker_;
    asio::steady_timer acceptPause_;
    std::uint16_t port_ = 0;
    std::map<ClientId, std::shared_ptr<Connection>> connections_;
    std::array<std::uint8_t, 2048> datagram_{};
    asio::ip::udp::endpoint sender_;
    std::deque<Datagram> outgoingDatagrams_;
    std::map<asio::ip::udp::endpoint, std::size_t> queuedDatagramBytes_;
    bool sendingDatagram_ = false;
    std::size_t nextConnection_ = 0;
    bool acceptPaused_ = false;
    bool shortOfResources_ = false;  // said so; said again once accepting works
    bool stopped_ = false;
};

}  // namespace sim
