/*
 * Carries HART frames to a HART-IP server over TCP or UDP, optionally secured by TLS or DTLS with
 * a pre-shared key, by driving asio synchronously: each step starts one asynchronous operation on
 * `io_` and runs the context until it completes or a deadline passes. open() connects, initiates
 * the session in plaintext and then runs the TLS or DTLS handshake. request() numbers each
 * message, send() wraps it for the channel in use, and await() reads through nextMessage(),
 * receive() and readSome() until the answer with that number arrives. Failures travel as
 * SessionLost inside the class and become LinkError at its public edges, where exchange() reopens
 * the session once. exchange() and readAuditLog() hold `mutex_`, as the keep-alive thread does
 * while it works; all three share `sessionOpen_` and `lastTraffic_`, and `idle_` wakes the thread
 * when a session opens again.
 */
#include "link/hart_ip_client.hpp"

#include <algorithm>
#include <array>
#include <iterator>

#include "link/tls_psk.hpp"

namespace devicelink {

namespace {

using hart::ip::Message;
using hart::ip::MessageId;
using hart::ip::MessageType;

// The inactivity time asked for; the server may grant another.
constexpr std::uint32_t inactivityCloseTimeMs = 60000;
// Tries for the session initiate over UDP only; every other request gets one try.
constexpr int datagramTries = 3;
// Keep-alives go no more often than this, whatever inactivity time the server granted (0 ms included).
constexpr std::chrono::milliseconds shortestKeepAliveInterval{100};
// Size of the buffer each read fills, so one read yields at most this many bytes.
constexpr std::size_t largestDatagram = 2048;

bool isType(const Message& message, MessageType type) { return message.type == static_cast<std::uint8_t>(type); }

}  // namespace

HartIpClient::HartIpClient(std::string host, std::uint16_t port, Protocol protocol, std::chrono::milliseconds timeout,
                           std::string name, std::optional<devicelink::PresharedKey> key)
    : stream_(io_),
      key_(std::move(key)),
      datagrams_(io_),
      host_(std::move(host)),
      port_(port),
      protocol_(protocol),
      timeout_(timeout),
      name_(std::move(name)) {
    // TCP takes an asio TLS context and UDP a DtlsContext; without a key neither exists and `tls_`
    // and `dtls_` stay empty for good.
    if (key_ && protocol_ == Protocol::tcp) {
        tlsContext_.emplace(securePskClientContext(*key_));
    } else if (key_) {
        dtlsContext_ = std::make_unique<DtlsContext>(*key_, PskRole::client);
    }
    // open() runs before the keeper thread starts, so the thread first sees an opened session; if
    // open() throws, the thread is never started.
    open();
    keeper_ = std::jthread([this](const std::stop_token& stop) { keepAlive(stop); });
}

HartIpClient::~HartIpClient() {
    // Closing is a courtesy: a server that does not hear it ends the session
    // when its inactivity time runs out. Nothing may leave a destructor.
    try {
        // The keep-alive thread is stopped and joined first, so the closing request never runs
        // alongside a keep-alive on the same socket.
        keeper_.request_stop();
        keeper_.join();
        if (sessionOpen_) {
            request(MessageId::sessionClose, {}, timeout_, 1);
        }
    } catch (const SessionLost&) {
        // The server went first; there is nothing left to close.
    } catch (const std::exception&) {
        // The link failed while closing; the server times the session out.
    }
}

// On success the session is initiated, the handshake is done and `lastTraffic_` is reset so the
// first keep-alive counts from now.
void HartIpClient::open() {
    try {
        // The deadline covers the connect only; initiate() waits `timeout_` per try and the
        // handshake gets a fresh deadline of its own.
        const auto deadline = std::chrono::steady_clock::now() + timeout_;
        connect(deadline);
        initiate();
        if (key_ && protocol_ == Protocol::tcp) {
            handshake(std::chrono::steady_clock::now() + timeout_);
        } else if (key_) {
            datagramHandshake(std::chrono::steady_clock::now() + timeout_);
        }
    } catch (const SessionLost& lost) {
        // The channel is torn down before the LinkError so that no half-open socket or TLS state
        // is left for a later reopen.
        closeChannel();
        throw LinkError("cannot connect to " + name_ + ": " + lost.reason);
    }
    lastTraffic_ = std::chrono::steady_clock::now();
}

void HartIpClient::connect(Deadline deadline) {
    asio::error_code error;
    if (protocol_ == Protocol::udp) {
        asio::ip::udp::resolver resolver(io_);
        const auto endpoints = resolver.resolve(host_, std::to_string(port_), error);
        if (error || endpoints.empty()) {
            throw SessionLost{"cannot resolve " + host_ + ": " + reasonText(error)};
        }
        // Connecting the UDP socket fixes the first resolved endpoint as the only peer for send()
        // and async_receive().
        datagrams_.connect(*endpoints.begin(), error);
        if (error) {
            throw SessionLost{reasonText(error)};
        }
        return;
    }
    asio::ip::tcp::resolver resolver(io_);
    const auto endpoints = resolver.resolve(host_, std::to_string(port_), error);
    if (error) {
        throw SessionLost{"cannot resolve " + host_ + ": " + reasonText(error)};
    }
    std::optional<asio::error_code> connected;
    asio::async_connect(stream_, endpoints,
                        [&](const asio::error_code& result, const asio::ip::tcp::endpoint&) { connected = result; });
    io_.restart();
    io_.run_until(deadline);
    // On time-out the socket is closed to abort the connect, and run() lets the aborted handler
    // finish while the local `connected` it writes still exists.
    if (!connected) {
        stream_.close();
        io_.restart();
        io_.run();
        throw SessionLost{"no connection within " + std::to_string(timeout_.count()) + " ms"};
    }
    if (*connected) {
        throw SessionLost{reasonText(*connected)};
    }
}

void HartIpClient::initiate() {
    const auto asked = hart::ip::SessionInitiate{true, inactivityCloseTimeMs};
    std::optional<Message> answer;
    try {
        // At this point `dtls_` and `tls_` are empty, so the initiate always goes in plaintext,
        // also on a reopen.
        answer = request(MessageId::sessionInitiate, hart::ip::encodeSessionInitiate(asked), timeout_,
                         protocol_ == Protocol::udp ? datagramTries : 1);
    } catch (const SessionLost& lost) {
        if (!key_) {
            throw;
        }
        throw SessionLost{lost.reason + " on a secured session initiate (a server of HART-IP v1 only may do that)"};
    }
    if (!answer) {
        throw SessionLost{"no answer to session initiate"};
    }
    const auto status = static_cast<hart::ip::Status>(answer->status);
    // The two status checks turn a version mismatch between client and server into advice on which
    // scheme to use.
    if (status == hart::ip::Status::securityNotInitialized && key_) {
        throw SessionLost{"the server has no secured sessions set up (it serves HART-IP v1 only); use hart-ip://"};
    }
    if (status == hart::ip::Status::versionNotSupported && !key_) {
        throw SessionLost{
            "the server takes only secured sessions (HART-IP v2); use hart-ips:// with --psk-identity "
            "and --psk-file"};
    }
    // setToNearest is accepted: the server may grant another inactivity time than the one asked
    // for.
    if (!isType(*answer, MessageType::response) ||
        (status != hart::ip::Status::success && status != hart::ip::Status::setToNearest)) {
        throw SessionLost{"the server refused the session: " + hart::ip::statusText(answer->status)};
    }
    // A body that does not decode falls back to the asked 60000 ms, giving a keep-alive every
    // 30000 ms; a grant of 150 ms gives 75 ms, raised to 100 ms.
    const auto granted = hart::ip::decodeSessionInitiate(answer->body).value_or(asked);
    keepAliveInterval_ =
        std::max(std::chrono::milliseconds(granted.inactivityCloseTimeMs / 2), shortestKeepAliveInterval);
    sessionOpen_ = true;
}

void HartIpClient::handshake(Deadline deadline) {
    // The TLS stream wraps `stream_` by reference, on the connection that carried the plaintext
    // initiate.
    tls_.emplace(stream_, *tlsContext_);
    std::optional<asio::error_code> done;
    // The handler writes the local `done`, so on time-out the socket is closed and the context run
    // until that handler has run.
    tls_->async_handshake(asio::ssl::stream_base::client, [&](const asio::error_code& error) { done = error; });
    io_.restart();
    io_.run_until(deadline);
    if (!done) {
        asio::error_code ignored;
        stream_.close(ignored);
        io_.restart();
        io_.run();
        throw SessionLost{"no TLS handshake within " + std::to_string(timeout_.count()) + " ms"};
    }
    if (*done) {
        throw SessionLost{handshakeFailure(*done, key_->identity(), "TLS")};
    }
}

void HartIpClient::datagramHandshake(Deadline deadline) {
    dtls_ = std::make_unique<DtlsChannel>(*dtlsContext_);
    // The first advance() yields the ClientHello; each later round sends what the channel gave
    // before checking for failure, so a final alert still leaves.
    auto progress = dtls_->advance();
    for (;;) {
        for (const auto& datagram : progress.datagrams) {
            sendDatagram(datagram);
        }
        if (progress.failure) {
            throw SessionLost{handshakeFailure(*progress.failure, key_->identity(), "DTLS")};
        }
        if (dtls_->established()) {
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            throw SessionLost{"no DTLS handshake within " + std::to_string(timeout_.count()) + " ms"};
        }
        const auto due = dtls_->retransmitDue();
        // The read waits until the earlier of the deadline and the retransmit time; with 1000 ms
        // left and a retransmit due in 400 ms it waits 400 ms, and no datagram means retransmit().
        const auto datagram = readSome(due ? std::min(deadline, now + *due) : deadline);
        progress = datagram ? dtls_->receive(*datagram) : dtls_->retransmit();
    }
}

// Called with `mutex_` held by exchange(); notify_all wakes a keep-alive thread parked on a closed
// session.
void HartIpClient::reopen(const std::string& reason) {
    closeChannel();
    try {
        open();
    } catch (const LinkError& error) {
        fail(reason + "; " + error.what());
    }
    idle_.notify_all();
}

// A single try: SessionLost leads to one reopen and one repeat, a LinkError from pass() (a refused
// frame) is passed on untouched, and no answer in time returns none without a reopen.
std::optional<hart::Bytes> HartIpClient::exchange(const hart::Frame& request, std::chrono::milliseconds timeout) {
    const std::scoped_lock lock(mutex_);
    const auto frame = hart::encodeFrame(request);
    std::string lost;
    if (sessionOpen_) {
        try {
            return pass(frame, timeout);
        } catch (const SessionLost& ended) {
            lost = ended.reason;
        }
    } else {
        lost = "the session ended while the link was idle";
    }
    reopen(lost);
    try {
        return pass(frame, timeout);
    } catch (const SessionLost& again) {
        sessionOpen_ = false;
        // Losing the session a second time ends in LinkError; the session stays closed until the
        // next exchange reopens it.
        fail(again.reason + ", again after the session was opened anew");
    }
}

hart::ip::AuditLog HartIpClient::readAuditLog(std::uint8_t startRecord, std::uint8_t records) {
    const std::scoped_lock lock(mutex_);
    std::optional<Message> answer;
    try {
        // No reopen here: a lost session becomes LinkError at once.
        answer = request(MessageId::readAuditLog, hart::ip::encodeAuditLogRequest({startRecord, records}), timeout_, 1);
    } catch (const SessionLost& lost) {
        fail(lost.reason);
    }
    // Counted as traffic even without an answer, so the keep-alive timer restarts from this call.
    lastTraffic_ = std::chrono::steady_clock::now();
    if (!answer) {
        fail("no answer to read audit log within " + std::to_string(timeout_.count()) + " ms");
    }
    if (!isType(*answer, MessageType::response)) {
        fail("the server does not give its audit log in this session (message type " + std::to_string(answer->type) +
             ")");
    }
    if (answer->status != 0) {
        fail("the server refused to give its audit log: " + hart::ip::statusText(answer->status));
    }
    try {
        return hart::ip::decodeAuditLog(answer->body);
    } catch (const hart::ip::MessageError& error) {
        fail(std::string("the server's answer is no audit log: ") + error.what());
    }
}

std::optional<hart::Bytes> HartIpClient::pass(const hart::Bytes& frame, std::chrono::milliseconds timeout) {
    const auto answer = request(MessageId::tokenPassingPdu, frame, timeout, 1);
    lastTraffic_ = std::chrono::steady_clock::now();
    if (!answer) {
        return std::nullopt;
    }
    // Any answer other than a response (a NAK, say) marks the session closed, so exchange()
    // reopens it.
    if (!isType(*answer, MessageType::response)) {
        sessionOpen_ = false;
        throw SessionLost{"the server no longer takes frames in this session (message type " +
                          std::to_string(answer->type) + ")"};
    }
    // A nonzero status is a refusal of this frame, not a lost session, so it ends as LinkError
    // without a reopen.
    if (answer->status != 0) {
        fail("the server refused the frame: " + hart::ip::statusText(answer->status));
    }
    return answer->body;
}

std::optional<Message> HartIpClient::request(MessageId id, const hart::Bytes& body, std::chrono::milliseconds timeout,
                                             int tries) {
    for (int attempt = 0; attempt < tries; ++attempt) {
        // Each try takes a new number, so a late answer to an earlier try is skipped by await();
        // the 16-bit counter wraps from 65535 to 0.
        const auto sequence = ++sequence_;
        send(hart::ip::encodeMessage(hart::ip::makeMessage(MessageType::request, id, sequence, body,
                                                           key_ ? hart::ip::secureVersion : hart::ip::version)));
        if (auto answer = await(sequence, std::chrono::steady_clock::now() + timeout)) {
            return answer;
        }
    }
    return std::nullopt;
}

void HartIpClient::send(const hart::Bytes& bytes) {
    if (protocol_ == Protocol::udp) {
        // Once DTLS is up each message is sealed into a record of its own and sent as one
        // datagram.
        sendDatagram(dtls_ ? dtls_->seal(bytes) : bytes);
        return;
    }
    asio::error_code error;
    if (tls_) {
        asio::write(*tls_, asio::buffer(bytes), error);
    } else {
        asio::write(stream_, asio::buffer(bytes), error);
    }
    if (error) {
        // A failed write marks the session closed so exchange() knows to reopen it.
        sessionOpen_ = false;
        throw SessionLost{"cannot send: " + reasonText(error)};
    }
}

void HartIpClient::sendDatagram(const hart::Bytes& datagram) {
    asio::error_code error;
    datagrams_.send(asio::buffer(datagram), 0, error);
    if (error) {
        sessionOpen_ = false;
        throw SessionLost{"cannot send: " + reasonText(error)};
    }
}

std::optional<Message> HartIpClient::await(std::uint16_t sequence, Deadline deadline) {
    // Reads until the deadline, discarding anything with another sequence number and any request
    // or publish message.
    while (auto message = nextMessage(deadline)) {
        // Publish messages and answers to earlier tries are not ours to take.
        if (message->sequence == sequence && !isType(*message, MessageType::request) &&
            !isType(*message, MessageType::publish)) {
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
                // Only the parsed message's bytes are taken; over TCP any bytes after it stay for
                // the next call.
                incoming_.erase(incoming_.begin(), incoming_.begin() + static_cast<std::ptrdiff_t>(parsed.count));
                return parsed.message;
            }
            if (parsed.outcome == Outcome::invalid) {
                // Bytes that are no HART-IP message break a TCP stream for good, while over UDP
                // they are only a stray datagram to drop.
                if (protocol_ == Protocol::tcp) {
                    sessionOpen_ = false;
                    throw SessionLost{"the server sent no HART-IP message: " + parsed.reason};
                }
                incoming_.clear();  // a stray datagram
            } else if (protocol_ == Protocol::udp) {
                // An incomplete message over UDP is dropped too, since no later datagram would
                // complete it.
                incoming_.clear();  // a datagram holds a whole message or none
            }
        }
        if (!receive(deadline)) {
            return std::nullopt;
        }
    }
}

bool HartIpClient::receive(Deadline deadline) {
    auto bytes = readSome(deadline);
    if (!bytes) {
        return false;
    }
    if (!dtls_) {
        incoming_.insert(incoming_.end(), bytes->begin(), bytes->end());
        return true;
    }
    // Over DTLS the raw datagram goes through the channel; carryOn() sends any reply it makes, and
    // only the decrypted messages reach `incoming_`.
    const auto progress = dtls_->receive(*bytes);
    carryOn(progress);
    for (const auto& message : progress.messages) {
        incoming_.insert(incoming_.end(), message.begin(), message.end());
    }
    return true;
}

void HartIpClient::carryOn(const DtlsChannel::Progress& progress) {
    for (const auto& datagram : progress.datagrams) {
        sendDatagram(datagram);
    }
    // The datagrams are sent before this check, so an alert or close the channel produced still
    // goes out.
    if (progress.failure || progress.closed) {
        sessionOpen_ = false;
        throw SessionLost{progress.closed ? "the server closed the DTLS channel" : "the DTLS channel failed"};
    }
}

std::optional<hart::Bytes> HartIpClient::readSome(Deadline deadline) {
    std::array<std::uint8_t, largestDatagram> buffer{};
    std::optional<asio::error_code> result;
    std::size_t count = 0;
    const auto done = [&](const asio::error_code& error, std::size_t received) {
        result = error;
        count = received;
    };
    if (tls_) {
        tls_->async_read_some(asio::buffer(buffer), done);
    } else if (protocol_ == Protocol::tcp) {
        stream_.async_read_some(asio::buffer(buffer), done);
    } else {
        datagrams_.async_receive(asio::buffer(buffer), done);
    }
    io_.restart();
    io_.run_until(deadline);
    // No result by the deadline: the operation is cancelled and run() waits for its handler, which
    // writes the locals `result` and `count`.
    if (!result) {
        if (protocol_ == Protocol::tcp) {
            stream_.cancel();
        } else {
            datagrams_.cancel();
        }
        io_.restart();
        io_.run();
        // A read that completed just before the cancel is still used; only an aborted one yields
        // none.
        if (!result || *result == asio::error::operation_aborted) {
            return std::nullopt;
        }
    }
    if (*result) {
        sessionOpen_ = false;
        // End of file, or a TLS stream cut without close_notify, both count as the server closing
        // the connection.
        const bool closed = *result == asio::error::eof || *result == asio::ssl::error::stream_truncated;
        throw SessionLost{closed ? "the server closed the connection" : reasonText(*result)};
    }
    return hart::Bytes(buffer.begin(), std::next(buffer.begin(), static_cast<std::ptrdiff_t>(count)));
}

void HartIpClient::closeChannel() {
    asio::error_code ignored;
    // `tls_` is reset before `stream_` closes because it holds a reference to that socket.
    tls_.reset();
    dtls_.reset();
    stream_.close(ignored);
    datagrams_.close(ignored);
    // Leftover bytes are dropped so a new session never parses data from the old one.
    incoming_.clear();
    sessionOpen_ = false;
}

void HartIpClient::keepAlive(const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
        if (!sessionOpen_) {
            // Parked until reopen() sets `sessionOpen_` and notifies, or a stop is requested; the
            // wait releases `mutex_` meanwhile.
            idle_.wait(lock, stop, [this] { return sessionOpen_; });
            continue;
        }
        const auto due = lastTraffic_ + keepAliveInterval_;
        // The predicate never holds, so the wait ends only at `due` or on a stop; if an exchange
        // moved `lastTraffic_` while the lock was released, the keep-alive is put off.
        if (idle_.wait_until(lock, stop, due, [] { return false; }) || stop.stop_requested() ||
            std::chrono::steady_clock::now() < lastTraffic_ + keepAliveInterval_) {
            continue;
        }
        try {
            const auto answer = request(MessageId::keepAlive, {}, timeout_, 1);
            // No answer: a lost datagram, or a server that is gone; the next exchange finds out which.
            if (answer && !isType(*answer, MessageType::response)) {
                // A non-response answer, or SessionLost below, only marks the session closed; the
                // next exchange() reopens it.
                sessionOpen_ = false;
            }
        } catch (const SessionLost&) {
            sessionOpen_ = false;
        }
        // Updated whatever the outcome, so a failed keep-alive is not retried before another
        // interval has passed.
        lastTraffic_ = std::chrono::steady_clock::now();
    }
}

// Every LinkError from this class bears the link's name before the reason.
void HartIpClient::fail(const std::string& reason) const { throw LinkError(name_ + ": " + reason); }

}  // namespace devicelink
