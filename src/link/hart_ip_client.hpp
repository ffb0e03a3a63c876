// A HART-IP client over TCP or UDP: one session as primary master, opened
// when the client is made and closed when it goes. Each frame travels in a
// token-passing PDU with its own sequence number; a response with another
// number (a late answer to an earlier try) is dropped, so a retry never
// takes an old reply for a new one.
//
// While the client is idle a keep-alive goes out at half the inactivity time
// the server granted (at most every 100 ms), so that a session stays open between a command's
// exchanges (a method waiting for the user). A session the server ended
// anyway (a NAK, a dropped connection, a server that restarted) is opened
// again once and the request repeated; losing it a second time is an error.
//
// With a pre-shared key the session is a secured one (version 2): the
// initiate goes in plaintext, then the TLS handshake on the same connection
// (TCP) or the DTLS handshake from the same port (UDP), and every later
// message inside TLS or DTLS.
#pragma once

#include <asio.hpp>
#include <asio/ssl.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "hart/hart_ip.hpp"
#include "hart/hart_ip_v2.hpp"
#include "link/dtls_channel.hpp"
#include "link/preshared_key.hpp"
#include "link/transport.hpp"

namespace devicelink {

class HartIpClient : public Transport {
public:
    enum class Protocol : std::uint8_t { tcp, udp };

    // Connects and initiates the session; throws LinkError "cannot connect to NAME: reason" when it cannot.
    // A key makes the session a secured one.
    HartIpClient(std::string host, std::uint16_t port, Protocol protocol, std::chrono::milliseconds timeout,
                 std::string name, std::optional<devicelink::PresharedKey> key = std::nullopt);
    HartIpClient(const HartIpClient&) = delete;
    HartIpClient& operator=(const HartIpClient&) = delete;
    HartIpClient(HartIpClient&&) = delete;
    HartIpClient& operator=(HartIpClient&&) = delete;
    // Closes the session, waiting at most the timeout for the server's answer.
    ~HartIpClient() override;

    std::optional<hart::Bytes> exchange(const hart::Frame& request, std::chrono::milliseconds timeout) override;
    [[nodiscard]] std::string name() const override { return name_; }
    // Records of the server's audit log from `startRecord` on, at most `records` of them (a secured session only).
    // Throws LinkError when the server does not give them.
    hart::ip::AuditLog readAuditLog(std::uint8_t startRecord, std::uint8_t records);

private:
    using Deadline = std::chrono::steady_clock::time_point;
    // The server ended the session or the connection; the reason says how.
    struct SessionLost {
        std::string reason;
    };

    // Connects and initiates; throws LinkError "cannot connect to ...".
    void open();
    void connect(Deadline deadline);
    void initiate();
    void handshake(Deadline deadline);
    void datagramHandshake(Deadline deadline);
    void reopen(const std::string& reason);
    // One PDU and its answer; throws SessionLost, or LinkError when the server refuses the frame.
    std::optional<hart::Bytes> pass(const hart::Bytes& frame, std::chrono::milliseconds timeout);
    // Sends a request and waits for the response with its sequence number;
    // over UDP the request is sent again when the answer is lost, `tries` times in all.
    std::optional<hart::ip::Message> request(hart::ip::MessageId id, const hart::Bytes& body,
                                             std::chrono::milliseconds timeout, int tries);
    void send(const hart::Bytes& bytes);
    // Datagrams as they are, DTLS records included.
    void sendDatagram(const hart::Bytes& datagram);
    std::optional<hart::ip::Message> await(std::uint16_t sequence, Deadline deadline);
    std::optional<hart::ip::Message> nextMessage(Deadline deadline);
    // Some bytes into `incoming_`; false when the deadline passed first.
    bool receive(Deadline deadline);
    // Some bytes as the link brings them (TLS undone, DTLS not); none when the deadline passed first.
    std::optional<hart::Bytes> readSome(Deadline deadline);
    // Sends what DTLS has to send; throws SessionLost when the channel failed or the server closed it.
    void carryOn(const devicelink::DtlsChannel::Progress& progress);
    void closeChannel();
    void keepAlive(const std::stop_token& stop);
    [[noreturn]] void fail(const std::string& reason) const;

    asio::io_context io_;
    asio::ip::tcp::socket stream_;
    std::optional<devicelink::PresharedKey> key_;
    std::optional<asio::ssl::context> tlsContext_;
    std::optional<asio::ssl::stream<asio::ip::tcp::socket&>> tls_;  // over stream_ once the handshake began
    asio::ip::udp::socket datagrams_;
    std::unique_ptr<devicelink::DtlsContext> dtlsContext_;
    std::unique_ptr<devicelink::DtlsChannel> dtls_;  // once the initiate over UDP was answered
    std::string host_;
    std::uint16_t port_;
    Protocol protocol_;
    std::chrono::milliseconds timeout_;
    std::string name_;
    std::uint16_t sequence_ = 0;
    hart::Bytes incoming_;  // TCP: the bytes not yet taken; UDP: the last datagram
    bool sessionOpen_ = false;
    std::chrono::milliseconds keepAliveInterval_{0};
    Deadline lastTraffic_;
    // Held by whoever uses the channel: an exchange, the keep-alive, the close.
    std::mutex mutex_;
    std::condition_variable_any idle_;
    std::jthread keeper_;  // last: it starts once everything else is there
};

}  // namespace devicelink
