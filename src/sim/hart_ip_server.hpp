// The simulated transmitter as a HART-IP server: TCP and UDP on one port,
// on one io_context thread, so that requests are served one at a time.
#pragma once

#include <asio.hpp>
#include <map>
#include <memory>
#include <string>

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
    // Binds TCP, then UDP on the port TCP got (port 0 picks a free one);
    // throws std::system_error naming the address when it cannot.
    HartIpServer(asio::io_context& io, Transmitter& transmitter, const ListenAddress& address, ServiceLimits limits,
                 Clock clock);
    HartIpServer(const HartIpServer&) = delete;
    HartIpServer& operator=(const HartIpServer&) = delete;
    HartIpServer(HartIpServer&&) = delete;
    HartIpServer& operator=(HartIpServer&&) = delete;
    ~HartIpServer();

    [[nodiscard]] std::uint16_t port() const { return port_; }
    // Closes every session and connection and stops listening.
    void stop();
    [[nodiscard]] std::size_t sessions() const { return service_.sessions(); }

private:
    struct Connection;

    void accept();
    void read(const std::shared_ptr<Connection>& connection);
    void receiveDatagram();
    void send(const std::shared_ptr<Connection>& connection, const ServiceOutput& output);
    void write(const std::shared_ptr<Connection>& connection, const hart::Bytes& bytes);
    void sendDatagram(const asio::ip::udp::endpoint& to, const ServiceOutput& output);
    void tick();
    void close(const ClientId& client);

    asio::io_context& io_;
    HartIpService service_;
    asio::ip::tcp::acceptor acceptor_;
    asio::ip::udp::socket datagrams_;
    asio::steady_timer ticker_;
    std::uint16_t port_ = 0;
    std::map<ClientId, std::shared_ptr<Connection>> connections_;
    std::array<std::uint8_t, 2048> datagram_{};
    asio::ip::udp::endpoint sender_;
    std::size_t nextConnection_ = 0;
    bool stopped_ = false;
};

}  // namespace sim
