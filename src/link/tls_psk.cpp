/*
 * Sets up OpenSSL contexts so a handshake authenticates with one pre-shared key, and turns a
 * failed handshake's error into a sentence. usePresharedKey stores a pointer to the key in a
 * context ex-data slot and installs the client or the server callback. Each callback reads that
 * pointer back through the context of the SSL it is given, then copies the identity and key into
 * OpenSSL's buffers. Only a pointer is stored, so the key object has to outlive every use of the
 * context.
 */
#include "link/tls_psk.hpp"

#include <openssl/err.h>

#include <algorithm>
#include <string_view>

#include "hart/hart_ip_v2.hpp"
#include "link/transport.hpp"

namespace devicelink {

namespace {

// The context's slot for the key; not slot 0, the application's own, which asio keeps for its verify callback.
int keySlot() {
    // Set once, on the first call, by thread-safe static initialisation; every later call returns
    // the same index, so the setter and both callbacks agree on the slot.
    static const int slot = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return slot;
}

// Null when the context never went through usePresharedKey, since an unset ex-data slot reads as
// null.
const devicelink::PresharedKey* keptKey(SSL* ssl) {
    return static_cast<const devicelink::PresharedKey*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), keySlot()));
}

unsigned int clientKey(SSL* ssl, const char* /*hint*/, char* identity, unsigned int identityRoom, unsigned char* key,
                       unsigned int keyRoom) {
    const auto* kept = keptKey(ssl);
    // A stored identity or key that does not fit the room OpenSSL offers ends the handshake with
    // 0, rather than being cut short.
    if (kept == nullptr || kept->identity().size() > identityRoom || kept->key().size() > keyRoom) {
        return 0;
    }
    // OpenSSL's identity buffer has room for the terminating NUL beyond identityRoom.
    *std::copy(kept->identity().begin(), kept->identity().end(), identity) = '\0';
    std::copy(kept->key().begin(), kept->key().end(), key);
    // The length tells OpenSSL how many bytes of `key` were filled.
    return static_cast<unsigned int>(kept->key().size());
}

// The key for the identity the client offers; 0 (no key) for any other identity.
unsigned int serverKey(SSL* ssl, const char* identity, unsigned char* key, unsigned int room) {
    const auto* kept = keptKey(ssl);
    // A null or different identity, a missing key and a key larger than `room` all give 0, so the
    // handshake fails the same way for each.
    if (kept == nullptr || identity == nullptr || std::string_view(identity) != kept->identity() ||
        kept->key().size() > room) {
        return 0;
    }
    std::copy(kept->key().begin(), kept->key().end(), key);
    return static_cast<unsigned int>(kept->key().size());
}

}  // namespace

void usePresharedKey(SSL_CTX* context, const devicelink::PresharedKey& key, PskRole role) {
    // No session tickets and no renegotiation on either side; a server also chooses the cipher
    // suite by its own order, not the client's.
    SSL_CTX_set_options(context, SSL_OP_NO_TICKET | SSL_OP_NO_RENEGOTIATION |
                                     (role == PskRole::server ? SSL_OP_CIPHER_SERVER_PREFERENCE : 0));
    // Keeps a TLS 1.3 server from sending any tickets after the handshake.
    SSL_CTX_set_num_tickets(context, 0);
    // A rejected list throws before the key and callbacks are set, so such a context never carries
    // a PSK.
    if (SSL_CTX_set_cipher_list(context, hart::ip::tls12CipherSuites) != 1 ||
        SSL_CTX_set_ciphersuites(context, hart::ip::tls13CipherSuites) != 1) {
        throw LinkError("this OpenSSL has none of the PSK cipher suites of secured sessions");
    }
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): OpenSSL keeps a pointer to non-const data
    SSL_CTX_set_ex_data(context, keySlot(), const_cast<devicelink::PresharedKey*>(&key));
    if (role == PskRole::client) {
        SSL_CTX_set_psk_client_callback(context, clientKey);
    } else {
        SSL_CTX_set_psk_server_callback(context, serverKey);
    }
}

asio::ssl::context securePskClientContext(const devicelink::PresharedKey& key) {
    asio::ssl::context context(asio::ssl::context::tls_client);
    // TLS 1.2 is the floor, so no older version is ever negotiated.
    SSL_CTX_set_min_proto_version(context.native_handle(), TLS1_2_VERSION);
    usePresharedKey(context.native_handle(), key, PskRole::client);
    return context;
}

// Cases are tried in order: the connection dropped mid-handshake, then an OpenSSL error split by
// its reason code, then any other error, whose own message ends the sentence.
std::string handshakeFailure(const std::error_code& error, const std::string& identity, std::string_view protocol) {
    const auto handshake = "the " + std::string(protocol) + " handshake";
    // These three mean the server ended the connection without an alert, so the text only suggests
    // the key as a cause.
    if (error == asio::ssl::error::stream_truncated || error == asio::error::eof ||
        error == asio::error::connection_reset) {
        return "the server closed the connection during " + handshake + " (it may not take the key for identity " +
               identity + ")";
    }
    if (error.category() == asio::error::get_ssl_category()) {
        // An alert the server sent: OpenSSL reports those from SSL_AD_REASON_OFFSET up.
        if (ERR_GET_REASON(static_cast<unsigned long>(error.value())) >= SSL_AD_REASON_OFFSET) {
            return "the server refused the key for identity " + identity;
        }
        // An OpenSSL reason below the alert range arose on this side; its OpenSSL string is not
        // shown.
        return handshake + " failed (the server offered nothing this client takes)";
    }
    // With protocol "DTLS" this reads "the DTLS handshake failed: " followed by reasonText's
    // lower-cased message.
    return handshake + " failed: " + reasonText(error);
}

}  // namespace devicelink
