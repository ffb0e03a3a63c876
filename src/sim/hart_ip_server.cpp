#include "sim/hart_ip_server.hpp"

#include <exception>

#include "hart/hart_ip.hpp"
#include "hart/numbers.hpp"
#include "refhost/bad_input.hpp"

namespace sim {
namespace {

using namespace std::chrono_literals;

// How often sessions are looked at for their inactivity time.
constexpr auto tickInterval = 100ms;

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
    asio::ip::make_address(endpoint.host, error);
    if (error) {
        throw refhost::BadInput("--listen " + text + ": " + endpoint.host + " is no IPv4 or IPv6 address");
    }
    const auto value = hart::wholeNumber<unsigned>(*endpoint.port);
    if (!value || *value > 65535) {
        throw refhost::BadInput("--listen " + text + ": " + *endpoint.port + " is no port number (0 to 65535)");
    }
    return {endpoint.host, static_cast<std::uint16_t>(*value)};
}

struct HartIpServer::Connection {
    explicit Connection(asio::ip::tcp::socket s, ClientId client) : socket(std::move(s)), id(std::move(client)) {}
    asio::ip::tcp::socket socket;
    ClientId id;
    std::array<std::uint8_t, 1024> buffer{};
};

HartIpServer::HartIpServer(asio::io_context& io, Transmitter& transmitter, const ListenAddress& address,
                           ServiceLimits limits, Clock clock)
    : io_(io), service_(transmitter, limits, std::move(clock)), acceptor_(io), datagrams_(io), ticker_(io) {
    const auto ip = asio::ip::make_address(address.host);
    const asio::ip::tcp::endpoint endpoint(ip, address.port);
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(asio::ip::tcp::acceptor::reuse_address(true));
    acceptor_.bind(endpoint);
    acceptor_.listen();
    port_ = acceptor_.local_endpoint().port();
    const asio::ip::udp::endpoint udp(ip, port_);
    datagrams_.open(udp.protocol());
    datagrams_.bind(udp);
    accept();
    receiveDatagram();
    tick();
}

HartIpServer::~HartIpServer() {
    try {
        stop();
    } catch (const std::exception&) {
        // Only cancelling the timer can fail, and its wait ends with the io_context anyway.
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
    for (auto& [id, connection] : connections_) {
        connection->socket.close(ignored);
    }
    connections_.clear();
}

void HartIpServer::accept() {
    acceptor_.async_accept([this](const asio::error_code& error, asio::ip::tcp::socket socket) {
        if (stopped_) {
            return;
        }
        if (!error) {
            auto connection =
                std::make_shared<Connection>(std::move(socket), "tcp " + std::to_string(++nextConnection_));
            connections_[connection->id] = connection;
            read(connection);
        }
        accept();
    });
}

void HartIpServer::read(const std::shared_ptr<Connection>& connection) {
    connection->socket.async_read_some(
        asio::buffer(connection->buffer), [this, connection](const asio::error_code& error, std::size_t count) {
            if (stopped_ || !connection->socket.is_open()) {
                return;
            }
            if (error) {
                service_.disconnect(connection->id);
                close(connection->id);
                return;
            }
            const auto output =
                service_.receiveStream(connection->id, hart::ByteView(connection->buffer.data(), count));
            send(connection, output);
            if (!output.close) {
                read(connection);
            }
        });
}

void HartIpServer::send(const std::shared_ptr<Connection>& connection, const ServiceOutput& output) {
    for (const auto& message : output.messages) {
        auto bytes = std::make_shared<hart::Bytes>(message.bytes);
        if (message.delay.count() == 0) {
            write(connection, *bytes);
            continue;
        }
        auto timer = std::make_shared<asio::steady_timer>(io_, message.delay);
        timer->async_wait([this, connection, bytes, timer](const asio::error_code& error) {
            if (!error && !stopped_ && connection->socket.is_open()) {
                write(connection, *bytes);
            }
        });
    }
    if (output.close) {
        close(connection->id);
    }
}

void HartIpServer::write(const std::shared_ptr<Connection>& connection, const hart::Bytes& bytes) {
    asio::error_code error;
    asio::write(connection->socket, asio::buffer(bytes), error);
    if (error) {
        service_.disconnect(connection->id);
        close(connection->id);
    }
}

void HartIpServer::receiveDatagram() {
    datagrams_.async_receive_from(
        asio::buffer(datagram_), sender_, [this](const asio::error_code& error, std::size_t count) {
            if (stopped_) {
                return;
            }
            if (!error) {
                const auto client = "udp " + sender_.address().to_string() + ":" + std::to_string(sender_.port());
                sendDatagram(sender_, service_.receiveDatagram(client, hart::ByteView(datagram_.data(), count)));
            }
            receiveDatagram();
        });
}

void HartIpServer::sendDatagram(const asio::ip::udp::endpoint& to, const ServiceOutput& output) {
    for (const auto& message : output.messages) {
        auto bytes = std::make_shared<hart::Bytes>(message.bytes);
        auto timer = std::make_shared<asio::steady_timer>(io_, message.delay);
        timer->async_wait([this, to, bytes, timer](const asio::error_code& error) {
            if (!error && datagrams_.is_open()) {
                asio::error_code ignored;
                datagrams_.send_to(asio::buffer(*bytes), to, 0, ignored);
            }
        });
    }
}

void HartIpServer::tick() {
    ticker_.expires_after(tickInterval);
    ticker_.async_wait([this](const asio::error_code& error) {
        if (error || stopped_) {
            return;
        }
        for (const auto& client : service_.expire()) {
            close(client);
        }
        tick();
    });
}

void HartIpServer::close(const ClientId& client) {
    const auto found = connections_.find(client);
    if (found == connections_.end()) {
        return;
    }
    asio::error_code ignored;
    found->second->socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    found->second->socket.close(ignored);
    connections_.erase(found);
}

}  // namespace sim
