#include "sim/secure_context.hpp"

#include <openssl/ssl.h>

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "hart/hart_ip_v2.hpp"

namespace sim {

namespace {

// The context's slot for the key; not slot 0, the application's own, which asio keeps for its verify callback.
int keySlot() {
    static const int slot = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return slot;
}

// The key for the identity the client offers; 0 (no key) for any other identity.
unsigned int serverKey(SSL* ssl, const char* identity, unsigned char* key, unsigned int room) {
    const auto* kept =
        static_cast<const devicelink::PresharedKey*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), keySlot()));
    if (kept == nullptr || identity == nullptr || std::string_view(identity) != kept->identity() ||
        kept->key().size() > room) {
        return 0;
    }
    std::copy(kept->key().begin(), kept->key().end(), key);
    return static_cast<unsigned int>(kept->key().size());
}

}  // namespace

asio::ssl::context secureServerContext(const devicelink::PresharedKey& key) {
    asio::ssl::context context(asio::ssl::context::tls_server);
    auto* native = context.native_handle();
    SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION);
    SSL_CTX_set_options(native, SSL_OP_NO_TICKET | SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
    SSL_CTX_set_num_tickets(native, 0);
    if (SSL_CTX_set_cipher_list(native, hart::ip::tls12CipherSuites) != 1 ||
        SSL_CTX_set_ciphersuites(native, hart::ip::tls13CipherSuites) != 1) {
        throw std::runtime_error("this OpenSSL has none of the PSK cipher suites of secured sessions");
    }
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): OpenSSL keeps a pointer to non-const data
    SSL_CTX_set_ex_data(native, keySlot(), const_cast<devicelink::PresharedKey*>(&key));
    SSL_CTX_set_psk_server_callback(native, serverKey);
    return context;
}

}  // namespace sim
