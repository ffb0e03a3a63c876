// DTLS 1.2 with a pre-shared key over datagrams the caller carries: a
// channel takes the datagrams from its peer and gives back those to send and
// the messages that came through, so that the client's loop and the server's
// run the same code. Records pass through memory BIOs; each write OpenSSL
// makes leaves as a datagram of its own, as over a datagram socket (a peer
// that finds a retransmitted record first may drop the rest of a datagram).
//
// The server answers a ClientHello without a valid cookie with a
// HelloVerifyRequest and keeps nothing: the cookie is an HMAC over the peer's
// address and port under a secret drawn when the context is made, so a hello
// from a forged address costs the server no state.
//
// A server that cannot read a client's Finished (the client used another
// key) would, as DTLS does with any record it cannot decrypt, drop it and
// wait; ours answers with a decrypt_error alert instead, so that the client
// hears at once that its key was refused.
#pragma once

#include <openssl/ssl.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "hart/bytes.hpp"
#include "link/tls_psk.hpp"

namespace devicelink {

// The DTLS side of the pre-shared key, for one role.
class DtlsContext {
public:
    // `key` must outlive the context.
    DtlsContext(const devicelink::PresharedKey& key, PskRole role);
    DtlsContext(const DtlsContext&) = delete;
    DtlsContext& operator=(const DtlsContext&) = delete;
    DtlsContext(DtlsContext&&) = delete;
    DtlsContext& operator=(DtlsContext&&) = delete;
    ~DtlsContext();

    [[nodiscard]] SSL_CTX* native() const { return context_; }
    [[nodiscard]] PskRole role() const { return role_; }
    // The cookie for a peer (its address and port as bytes).
    [[nodiscard]] std::vector<std::uint8_t> cookie(hart::ByteView peer) const;

private:
    SSL_CTX* context_;
    PskRole role_;
    std::array<std::uint8_t, 32> cookieSecret_{};
};

class DtlsChannel {
public:
    struct Progress {
        std::vector<hart::Bytes> datagrams;      // to send to the peer, in order
        std::vector<hart::Bytes> messages;       // what came through, a record each
        std::optional<std::error_code> failure;  // the handshake failed, or the peer sent an alert
        bool closed = false;                     // the peer closed the channel
    };

    // A client's channel; advance() makes its first ClientHello.
    explicit DtlsChannel(const DtlsContext& context);
    // A server's channel for the hellos of `peer` (its address and port as bytes).
    DtlsChannel(const DtlsContext& context, hart::Bytes peer);
    DtlsChannel(const DtlsChannel&) = delete;
    DtlsChannel& operator=(const DtlsChannel&) = delete;
    DtlsChannel(DtlsChannel&&) = delete;
    DtlsChannel& operator=(DtlsChannel&&) = delete;
    ~DtlsChannel();

    // A server's first datagram from the peer, checked statelessly: true when
    // it is a ClientHello with a valid cookie (advance() goes on with it);
    // false otherwise, with the HelloVerifyRequest to send in `reply` (none
    // for a datagram that is no hello), and the channel is to be dropped.
    bool admit(hart::ByteView datagram, hart::Bytes& reply);
    // A handshake step on what the channel holds already.
    Progress advance();
    Progress receive(hart::ByteView datagram);
    // The datagram that carries `message` in one record; throws LinkError before the handshake is done.
    hart::Bytes seal(hart::ByteView message);
    [[nodiscard]] bool established() const;
    // How long until a flight not answered is sent again; none when nothing waits for an answer.
    [[nodiscard]] std::optional<std::chrono::milliseconds> retransmitDue() const;
    // Sends the flight again when its time came.
    Progress retransmit();

private:
    void drainInto(Progress& progress);
    void failInto(Progress& progress, int result);
    // The client's Finished did not decrypt: a decrypt_error alert, in the clear (the client reads epoch 0 still).
    void refuseKey(Progress& progress) const;

    // Notes the size of each write to the outgoing BIO: a datagram each.
    static long noteWrite(BIO* bio, int operation, const char* data, std::size_t length, int argument, long more,
                          int result, std::size_t* written);

    SSL* ssl_;
    BIO* incoming_;                    // owned by ssl_
    BIO* outgoing_;                    // owned by ssl_
    std::vector<std::size_t> writes_;  // the sizes of the datagrams waiting in outgoing_
    hart::Bytes peer_;
    // The highest record sequence number this side sent in the clear, for an alert of our own.
    std::uint64_t plainSequence_ = 0;
};

}  // namespace devicelink
