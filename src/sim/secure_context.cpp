/*
 * Builds a server TLS context that refuses versions below 1.2 and authenticates clients with the
 * preshared key in the server role.
 */
#include "sim/secure_context.hpp"

#include "link/tls_psk.hpp"

namespace sim {

asio::ssl::context secureServerContext(const devicelink::PresharedKey& key) {
    asio::ssl::context context(asio::ssl::context::tls_server);
    SSL_CTX_set_min_proto_version(context.native_handle(), TLS1_2_VERSION);
    devicelink::usePresharedKey(context.native_handle(), key, devicelink::PskRole::server);
    return context;
}

}  // namespace sim
