// The TLS side of secured HART-IP sessions on the server: TLS 1.2 with the
// PSK cipher suites and TLS 1.3 with an external PSK, no certificate, no
// session tickets and no renegotiation. A client must offer the identity and
// the key; anything else fails the handshake with an alert.
#pragma once

#include <asio/ssl.hpp>

#include "link/preshared_key.hpp"

namespace sim {

// `key` must outlive the context (the handshakes read it).
asio::ssl::context secureServerContext(const devicelink::PresharedKey& key);

}  // namespace sim
