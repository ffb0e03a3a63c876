/*
 * Runs DTLS 1.2 with a pre-shared key over OpenSSL memory BIOs, so the caller carries the
 * datagrams itself. DtlsContext owns the SSL_CTX and a random cookie secret. For a server it makes
 * stateless HelloVerify cookies as HMAC-SHA256 of the peer bytes, which the OpenSSL callbacks
 * reach through ex_data slots. DtlsChannel puts incoming datagrams into the read BIO, drives the
 * handshake and the reads, and turns each write to the outgoing BIO back into one datagram through
 * the noteWrite callback and drainInto. A server screens first contact with admit, and
 * retransmitDue and retransmit drive the resend timer.
 */
#include "link/dtls_channel.hpp"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <asio/ssl/error.hpp>

#include "link/transport.hpp"

namespace devicelink {

namespace {

// Room for a HART-IP message of 1024 bytes in one record with any of the
// cipher suites, within the smallest MTU of IPv6 (the memory BIOs know none).
constexpr long datagramRoom = 1232;
// A flight not answered goes again after this, then after twice as long each time.
constexpr unsigned int firstRetransmitUs = 250000;
// The upper bound of the doubling: 250000, 500000, 1000000, 2000000, then 2000000 again.
constexpr unsigned int longestRetransmitUs = 2000000;
// The buffer for SSL_read is sized to the largest plaintext a TLS record can carry, so one read
// never splits a record.
constexpr std::size_t largestRecord = 16384;

// The DTLS record header: type 1 byte, version 2, epoch 2, sequence 6, length 2.
constexpr std::size_t recordHeaderSize = 13;
// Wire values of the record types and alert fields used by recordHeaders and refuseKey.
constexpr std::uint8_t alert = 21;
constexpr std::uint8_t handshake = 22;
constexpr std::uint8_t fatal = 2;
constexpr std::uint8_t decryptError = 51;

// Only the fields the channel checks are kept. The version and length are read but not stored.
struct RecordHeader {
    std::uint8_t type;
    std::uint16_t epoch;
    std::uint64_t sequence;
};

// The headers of the records a datagram holds, as far as they are whole.
std::vector<RecordHeader> recordHeaders(hart::ByteView datagram) {
    std::vector<RecordHeader> headers;
    std::size_t at = 0;
    while (datagram.size() - at >= recordHeaderSize) {
        const auto record = datagram.subspan(at);
        // Byte 0 is the type, and bytes 3 and 4 form the epoch in big-endian order.
        RecordHeader header{record[0], static_cast<std::uint16_t>(record[3] << 8 | record[4]), 0};
        // Bytes 5 to 10 form the 48-bit sequence number, most significant byte first.
        for (std::size_t index = 5; index < 11; ++index) {
            header.sequence = header.sequence << 8 | record[index];
        }
        headers.push_back(header);
        // Skips the header and the payload length from bytes 11 and 12. For a length of 0x0010 the
        // next record starts 29 bytes further on.
        at += recordHeaderSize + (static_cast<std::size_t>(record[11]) << 8 | record[12]);
    }
    return headers;
}

// The slot index is allocated once, on first use, through a static local. It holds the DtlsContext
// pointer inside the SSL_CTX.
int contextSlot() {
    static const int slot = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return slot;
}

// A per-connection slot that holds a pointer to the channel's peer bytes.
int peerSlot() {
    static const int slot = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return slot;
}

// Both the cookie callbacks go through here. An unset slot gives an empty result, which both
// callbacks treat as failure.
std::vector<std::uint8_t> cookieFor(SSL* ssl) {
    const auto* context = static_cast<const DtlsContext*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), contextSlot()));
    const auto* peer = static_cast<const hart::Bytes*>(SSL_get_ex_data(ssl, peerSlot()));
    if (context == nullptr || peer == nullptr) {
        return {};
    }
    return context->cookie(*peer);
}

// Returning 0 tells OpenSSL the cookie could not be made. A SHA-256 MAC is 32 bytes, which fits
// DTLS1_COOKIE_LENGTH.
int generateCookie(SSL* ssl, unsigned char* cookie, unsigned int* length) {
    const auto made = cookieFor(ssl);
    if (made.empty() || made.size() > DTLS1_COOKIE_LENGTH) {
        return 0;
    }
    std::copy(made.begin(), made.end(), cookie);
    *length = static_cast<unsigned int>(made.size());
    return 1;
}

// The expected cookie is recomputed from the same secret and peer, so no per-peer state is stored.
// CRYPTO_memcmp compares in constant time.
int verifyCookie(SSL* ssl, const unsigned char* cookie, unsigned int length) {
    const auto expected = cookieFor(ssl);
    return !expected.empty() && length == expected.size() && CRYPTO_memcmp(cookie, expected.data(), length) == 0 ? 1
                                                                                                                 : 0;
}

// OpenSSL passes 0 before the first flight. The timer then runs 250 ms, 500 ms, 1 s and stays at 2
// s.
unsigned int nextRetransmit(SSL* /*ssl*/, unsigned int lastUs) {
    return lastUs == 0 ? firstRetransmitUs : std::min(lastUs * 2, longestRetransmitUs);
}

// Wraps OpenSSL error codes in asio's SSL category, so callers see them as std::error_code.
std::error_code sslError(unsigned long code) { return {static_cast<int>(code), asio::error::get_ssl_category()}; }

}  // namespace

// A constructor that throws never runs the destructor, so each failure path frees context_ itself
// before throwing.
DtlsContext::DtlsContext(const devicelink::PresharedKey& key, PskRole role)
    : context_(SSL_CTX_new(DTLS_method())), role_(role) {
    if (context_ == nullptr || RAND_bytes(cookieSecret_.data(), static_cast<int>(cookieSecret_.size())) != 1) {
        SSL_CTX_free(context_);
        throw LinkError("OpenSSL cannot set up DTLS");
    }
    // Minimum and maximum are both pinned, so only DTLS 1.2 can be negotiated.
    SSL_CTX_set_min_proto_version(context_, DTLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(context_, DTLS1_2_VERSION);
    try {
        // On LinkError the context is freed and the error rethrown.
        usePresharedKey(context_, key, role);
    } catch (const LinkError&) {
        SSL_CTX_free(context_);
        throw;
    }
    // Stores this object's address for the cookie callbacks, so the DtlsContext must stay at this
    // address while its SSL_CTX is in use.
    SSL_CTX_set_ex_data(context_, contextSlot(), this);
    if (role == PskRole::server) {
        // Only a server asks for and checks cookies.
        SSL_CTX_set_options(context_, SSL_OP_COOKIE_EXCHANGE);
        SSL_CTX_set_cookie_generate_cb(context_, generateCookie);
        SSL_CTX_set_cookie_verify_cb(context_, verifyCookie);
    }
}

// The secret is wiped before the memory is released.
DtlsContext::~DtlsContext() {
    OPENSSL_cleanse(cookieSecret_.data(), cookieSecret_.size());
    SSL_CTX_free(context_);
}

// When HMAC fails the result is empty, so generateCookie refuses and verifyCookie rejects every
// cookie.
std::vector<std::uint8_t> DtlsContext::cookie(hart::ByteView peer) const {
    std::vector<std::uint8_t> mac(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    if (HMAC(EVP_sha256(), cookieSecret_.data(), static_cast<int>(cookieSecret_.size()), peer.data(), peer.size(),
             mac.data(), &length) == nullptr) {
        return {};
    }
    mac.resize(length);
    return mac;
}

// With no peer bytes given, the peer slot points to an empty Bytes, which produces an empty
// cookie.
DtlsChannel::DtlsChannel(const DtlsContext& context) : DtlsChannel(context, {}) {}

DtlsChannel::DtlsChannel(const DtlsContext& context, hart::Bytes peer)
    : ssl_(SSL_new(context.native())),
      incoming_(BIO_new(BIO_s_mem())),
      outgoing_(BIO_new(BIO_s_mem())),
      peer_(std::move(peer)) {
    // OpenSSL's free functions accept null, so whichever allocations succeeded are released.
    if (ssl_ == nullptr || incoming_ == nullptr || outgoing_ == nullptr) {
        SSL_free(ssl_);
        BIO_free(incoming_);
        BIO_free(outgoing_);
        throw LinkError("OpenSSL cannot set up a DTLS channel");
    }
    // An empty BIO means "nothing yet", not the end of the stream.
    BIO_set_mem_eof_return(incoming_, -1);
    BIO_set_mem_eof_return(outgoing_, -1);
    // A memory BIO joins successive writes into one stream. Recording the size of each write lets
    // drainInto cut the stream back into the datagrams OpenSSL produced.
    BIO_set_callback_ex(outgoing_, noteWrite);
    BIO_set_callback_arg(outgoing_, reinterpret_cast<char*>(this));  // NOLINT: OpenSSL keeps the argument as char*
    // From here on ssl_ owns both BIOs, so the destructor frees only ssl_.
    SSL_set_bio(ssl_, incoming_, outgoing_);
    // A memory BIO has no socket to ask, so the MTU is fixed at datagramRoom instead.
    SSL_set_options(ssl_, SSL_OP_NO_QUERY_MTU);
    SSL_set_mtu(ssl_, datagramRoom);
    DTLS_set_timer_cb(ssl_, nextRetransmit);
    // Stores the address of the member peer_, which lives exactly as long as ssl_.
    SSL_set_ex_data(ssl_, peerSlot(), &peer_);
    if (context.role() == PskRole::client) {
        SSL_set_connect_state(ssl_);
    } else {
        SSL_set_accept_state(ssl_);
    }
}

DtlsChannel::~DtlsChannel() { SSL_free(ssl_); }

// DTLSv1_listen answers a ClientHello that has no valid cookie with a HelloVerifyRequest, taken
// from the first drained datagram into `reply`. It returns a positive value once a ClientHello
// carries a valid cookie, and only then is the result true.
bool DtlsChannel::admit(hart::ByteView datagram, hart::Bytes& reply) {
    BIO_write(incoming_, datagram.data(), static_cast<int>(datagram.size()));
    BIO_ADDR* client = BIO_ADDR_new();
    ERR_clear_error();
    const int listened = DTLSv1_listen(ssl_, client);
    BIO_ADDR_free(client);
    Progress answer;
    drainInto(answer);
    reply = answer.datagrams.empty() ? hart::Bytes{} : answer.datagrams.front();
    return listened > 0;
}

// Takes one handshake step if the handshake is not done, then reads application records until
// OpenSSL wants more input. Each successful read becomes one message, and failInto sorts out how
// the loop ended.
DtlsChannel::Progress DtlsChannel::advance() {
    Progress progress;
    if (!established()) {
        ERR_clear_error();
        const int result = SSL_do_handshake(ssl_);
        if (result <= 0) {
            failInto(progress, result);
        }
    }
    // Checked again after the handshake step, so records that arrive in the same datagram as the
    // finishing flight are read in the same call.
    if (established() && !progress.failure) {
        std::vector<std::uint8_t> buffer(largestRecord);
        for (;;) {
            ERR_clear_error();
            const int read = SSL_read(ssl_, buffer.data(), static_cast<int>(buffer.size()));
            if (read <= 0) {
                failInto(progress, read);
                break;
            }
            progress.messages.emplace_back(buffer.begin(), buffer.begin() + read);
        }
    }
    drainInto(progress);
    return progress;
}

DtlsChannel::Progress DtlsChannel::receive(hart::ByteView datagram) {
    // Taken before the datagram is processed, so a datagram that completes the handshake does not
    // go on to the key check.
    const bool finishing = !established();
    BIO_write(incoming_, datagram.data(), static_cast<int>(datagram.size()));
    auto progress = advance();
    if (finishing && !progress.failure && !established() && SSL_is_server(ssl_) == 1 &&
        SSL_get_state(ssl_) == TLS_ST_SR_CHANGE) {
        const auto headers = recordHeaders(datagram);
        if (std::any_of(headers.begin(), headers.end(),
                        [](const RecordHeader& header) { return header.type == handshake && header.epoch > 0; })) {
            refuseKey(progress);
        }
    }
    return progress;
}

// Seals one message into one record. Before the handshake is done it throws, and a write OpenSSL
// refuses is reported as a record that is too large.
hart::Bytes DtlsChannel::seal(hart::ByteView message) {
    if (!established()) {
        throw LinkError("the DTLS handshake is not done");
    }
    ERR_clear_error();
    if (SSL_write(ssl_, message.data(), static_cast<int>(message.size())) <= 0) {
        throw LinkError("a message of " + std::to_string(message.size()) + " bytes does not fit one DTLS record");
    }
    Progress sealed;
    drainInto(sealed);
    return sealed.datagrams.empty() ? hart::Bytes{} : sealed.datagrams.front();
}

bool DtlsChannel::established() const { return SSL_is_init_finished(ssl_) == 1; }

// Gives nullopt while no resend timer is running. Otherwise it gives the time left, truncated to
// whole milliseconds.
std::optional<std::chrono::milliseconds> DtlsChannel::retransmitDue() const {
    timeval left{};
    if (DTLSv1_get_timeout(ssl_, &left) != 1) {
        return std::nullopt;
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::seconds(left.tv_sec) +
                                                                 std::chrono::microseconds(left.tv_usec));
}

// DTLSv1_handle_timeout resends the last flight when the timer has run out. A negative result is
// taken from the error queue as the failure.
DtlsChannel::Progress DtlsChannel::retransmit() {
    Progress progress;
    ERR_clear_error();
    if (DTLSv1_handle_timeout(ssl_) < 0) {
        progress.failure = sslError(ERR_get_error());
    }
    drainInto(progress);
    return progress;
}

// WANT_READ and WANT_WRITE only mean waiting, and ZERO_RETURN means the peer closed. For any other
// error with an empty error queue, a generic SSL code is used, so a failure never carries code 0.
void DtlsChannel::failInto(Progress& progress, int result) {
    switch (SSL_get_error(ssl_, result)) {
        case SSL_ERROR_WANT_READ:
        case SSL_ERROR_WANT_WRITE:
            return;
        case SSL_ERROR_ZERO_RETURN:
            progress.closed = true;
            return;
        default: {
            const auto code = ERR_get_error();
            progress.failure = sslError(code != 0 ? code : ERR_PACK(ERR_LIB_SSL, 0, SSL_R_UNEXPECTED_MESSAGE));
        }
    }
}

// Counts only write completions that moved at least one byte. It returns `result` unchanged, so
// the BIO's own outcome reaches OpenSSL.
long DtlsChannel::noteWrite(BIO* bio, int operation, const char* /*data*/, std::size_t /*length*/, int /*argument*/,
                            long /*more*/, int result, std::size_t* written) {
    if (operation == (BIO_CB_WRITE | BIO_CB_RETURN) && result > 0 && written != nullptr && *written > 0) {
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the argument set in the constructor
        reinterpret_cast<DtlsChannel*>(BIO_get_callback_arg(bio))->writes_.push_back(*written);
    }
    return result;
}

// Reads each recorded size in order, which splits the stream exactly at the write boundaries. It
// also notes the highest epoch-0 sequence sent, so that refuseKey can number its alert after it.
void DtlsChannel::drainInto(Progress& progress) {
    for (const auto size : writes_) {
        hart::Bytes datagram(size);
        BIO_read(outgoing_, datagram.data(), static_cast<int>(datagram.size()));
        for (const auto& header : recordHeaders(datagram)) {
            if (header.epoch == 0) {
                plainSequence_ = std::max(plainSequence_, header.sequence);
            }
        }
        progress.datagrams.push_back(std::move(datagram));
    }
    writes_.clear();
}

// Builds a plaintext epoch-0 alert record by hand: type, version, epoch 0, a 48-bit sequence one
// past the highest sent, length 2, then level and description. With plainSequence_ 4, the sequence
// bytes are 00 00 00 00 00 05.
void DtlsChannel::refuseKey(Progress& progress) const {
    const auto sequence = plainSequence_ + 1;
    hart::Bytes record{alert, DTLS1_2_VERSION >> 8, DTLS1_2_VERSION & 0xFF, 0, 0};
    for (int shift = 40; shift >= 0; shift -= 8) {
        record.push_back(static_cast<std::uint8_t>(sequence >> shift));
    }
    record.insert(record.end(), {0, 2, fatal, decryptError});
    progress.datagrams.push_back(std::move(record));
    // The failure carries the bad-record-MAC code, which failInto does not use.
    progress.failure = sslError(ERR_PACK(ERR_LIB_SSL, 0, SSL_R_DECRYPTION_FAILED_OR_BAD_RECORD_MAC));
}

}  // namespace devicelink
