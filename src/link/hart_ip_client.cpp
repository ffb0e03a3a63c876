#include "link/hart_ip_client.hpp"

#include <array>

namespace devicelink {

namespace {

using hart::ip::Message;
using hart::ip::MessageId;
using hart::ip::MessageType;

// The session stays open this long without traffic; a command runs far shorter between exchanges.
constexpr std::uint32_t inactivityCloseTimeMs = 60000;
constexpr int datagramTries = 3;
constexpr std::size_t largestDatagram = 2048;

}  // namespace

HartIpClient::HartIpClient(const std::string& host, std::uint16_t port, Protocol protocol,
                           std::chrono::milliseconds timeout, std::string name)
    : stream_(io_), datagrams_(io_), protocol_(protocol), timeout_(timeout), name_(std::move(name)) {
    connect(host, port, std::chrono::steady_clock::now() + timeout);
    initiate();
}

HartIpClient::~HartIpClient() {
    if (!sessionOpen_) {
        return;
    }
    try {
        request(MessageId::sessionClose, {}, timeout_, 1);
    } catch (const std::exception&) {
        // The server went first; there is nothing left to close.
    }
}

void HartIpClient::connect(const std::string& host, std::uint16_t port, Deadline deadline) {
    asio::error_code error;
    if (protocol_ == Protocol::udp) {
        asio::ip::udp::resolver resolver(io_);
        const auto endpoints = resolver.resolve(host, std::to_string(port), error);
        if (error || endpoints.empty()) {
            fail("cannot resolve " + host + ": " + error.message());
        }
        datagrams_.connect(*endpoints.begin(), error);
        if (error) {
            fail(error.message());
        }
        return;
    }
    asio::ip::tcp::resolver resolver(io_);
    const auto endpoints = resolver.resolve(host, std::to_string(port), error);
    if (error) {
        fail("cannot resolve " + host + ": " + error.message());
    }
    std::optional<asio::error_code> connected;
    asio::async_connect(stream_, endpoints,
                        [&](const asio::error_code& result, const asio::ip::tcp::endpoint&) { connected = result; });
    io_.restart();
    io_.run_until(deadline);
    if (!connected) {
        stream_.close();
        io_.restart();
        io_.run();
        fail("no connection within " + std::to_string(timeout_.count()) + " ms");
    }
    if (*connected) {
        fail(connected->message());
    }
}

void HartIpClient::initiate() {
    const auto answer =
        request(MessageId::sessionInitiate, hart::ip::encodeSessionInitiate({true, inactivityCloseTimeMs}), timeout_,
                protocol_ == Protocol::udp ? datagramTries : 1);
    if (!answer) {
        fail("no answer to session initiate");
    }
    const auto status = static_cast<hart::ip::Status>(answer->status);
    if (answer->type != static_cast<std::uint8_t>(MessageType::response) ||
        (status != hart::ip::Status::success && status != hart::ip::Status::setToNearest)) {
        fail("session refused: " + hart::ip::statusText(answer->status));
    }
    sessionOpen_ = true;
}

std::optional<hart::Bytes> HartIpClient::exchange(const hart::Frame& request, std::chrono::milliseconds timeout) {
    const auto answer = this->request(MessageId::tokenPassingPdu, hart::encodeFrame(request), timeout, 1);
    if (!answer) {
        return std::nullopt;
    }
    if (answer->type != static_cast<std::uint8_t>(MessageType::response) || answer->status != 0) {
        sessionOpen_ = answer->type == static_cast<std::uint8_t>(MessageType::response);
        fail("the server refused the frame: " + hart::ip::statusText(answer->status));
    }
    return answer->body;
}

std::optional<Message> HartIpClient::request(MessageId id, const hart::Bytes& body, std::chrono::milliseconds timeout,
                                             int tries) {
    for (int attempt = 0; attempt < tries; ++attempt) {
        const auto sequence = ++sequence_;
        send(hart::ip::encodeMessage(hart::ip::makeMessage(MessageType::request, id, sequence, body)));
        if (auto answer = await(sequence, std::chrono::steady_clock::now() + timeout)) {
            return answer;
        }
    }
    return std::nullopt;
}

void HartIpClient::send(const hart::Bytes& bytes) {
    asio::error_code error;
    if (protocol_ == Protocol::tcp) {
        asio::write(stream_, asio::buffer(bytes), error);
    } else {
        datagrams_.send(asio::buffer(bytes), 0, error);
    }
    if (error) {
        sessionOpen_ = false;
        fail("cannot send: " + error.message());
    }
}

std::optional<Message> HartIpClient::await(std::uint16_t sequence, Deadline deadline) {
    while (auto message = nextMessage(deadline)) {
        // Publish messages and answers to earlier tries are not ours to take.
        if (message->sequence == sequence && message->type != static_cast<std::uint8_t>(MessageType::request) &&
            message->type != static_cast<std::uint8_t>(MessageType::publish)) {
            return message;
        }
    }
    return std::nullopt;
}

std::optional<Message> HartIpClient::nextMessage(Deadline deadline) {
    for (;;) {
        if (!incoming_.empty()) {
            const auto parsed = hart::ip::parseMessage(incoming_);
            using Outcome = hart::ip::ParseResult::Outcome;
            if (parsed.outcome == Outcome::message) {
                incoming_.erase(incoming_.begin(), incoming_.begin() + static_cast<std::ptrdiff_t>(parsed.count));
                return parsed.message;
            }
            if (parsed.outcome == Outcome::invalid) {
                if (protocol_ == Protocol::tcp) {
                    sessionOpen_ = false;
                    fail("the server sent no HART-IP message: " + parsed.reason);
                }
                incoming_.clear();  // a stray datagram
            } else if (protocol_ == Protocol::udp) {
                incoming_.clear();  // a datagram holds a whole message or none
            }
        }
        if (!receive(deadline)) {
            return std::nullopt;
        }
    }
}

bool HartIpClient::receive(Deadline deadline) {
    std::array<std::uint8_t, largestDatagram> buffer{};
    std::optional<asio::error_code> result;
    std::size_t count = 0;
    const auto done = [&](const asio::error_code& error, std::size_t received) {
        result = error;
        count = received;
    };
    if (protocol_ == Protocol::tcp) {
        stream_.async_read_some(asio::buffer(buffer), done);
    } else {
        datagrams_.async_receive(asio::buffer(buffer), done);
    }
    io_.restart();
    io_.run_until(deadline);
    if (!result) {
        if (protocol_ == Protocol::tcp) {
            stream_.cancel();
        } else {
            datagrams_.cancel();
        }
        io_.restart();
        io_.run();
        if (!result || *result == asio::error::operation_aborted) {
            return false;
        }
    }
    if (*result) {
        sessionOpen_ = false;
        fail(*result == asio::error::eof ? "the server closed the connection" : result->message());
    }
    incoming_.insert(incoming_.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(count));
    return true;
}

void HartIpClient::fail(const std::string& reason) const { throw LinkError(name_ + ": " + reason); }

}  // namespace devicelink
