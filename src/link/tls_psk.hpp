// The client's side of TLS with a pre-shared key for secured HART-IP
// sessions: TLS 1.3 offered with the key as an external PSK, TLS 1.2 with the
// PSK cipher suites, no certificates; and what a failed handshake means to a user.
#pragma once

#include <asio/ssl.hpp>
#include <string>
#include <system_error>

#include "link/preshared_key.hpp"

namespace devicelink {

// `key` must outlive the context (the handshakes read it).
asio::ssl::context securePskClientContext(const devicelink::PresharedKey& key);

// Why a client's handshake failed, in words: an alert from the server means
// it refused the key (a wrong key and an unknown identity look alike, on
// purpose); an OpenSSL error string is never shown.
std::string handshakeFailure(const std::error_code& error, const std::string& identity);

}  // namespace devicelink
