// TLS and DTLS with a pre-shared key for secured HART-IP sessions, both
// sides: TLS 1.3 offered with the key as an external PSK, TLS 1.2 and
// DTLS 1.2 with the PSK cipher suites, no certificates, no session tickets,
// no renegotiation; and what a failed handshake means to a user.
#pragma once

#include <openssl/ssl.h>

#include <asio/ssl.hpp>
#include <string>
#include <string_view>
#include <system_error>

#include "link/preshared_key.hpp"

namespace devicelink {

enum class PskRole : std::uint8_t { client, server };

// Sets up `context` to take `key` and nothing else: a client offers it, a
// server takes the identity and the key, and fails the handshake with an
// alert for any other. `key` must outlive the context (the handshakes read it).
// Throws LinkError when this OpenSSL lacks the cipher suites.
void usePresharedKey(SSL_CTX* context, const devicelink::PresharedKey& key, PskRole role);

// `key` must outlive the context.
asio::ssl::context securePskClientContext(const devicelink::PresharedKey& key);

// Why a client's handshake failed, in words: an alert from the server means
// it refused the key (a wrong key and an unknown identity look alike, on
// purpose); an OpenSSL error string is never shown. `protocol` names the
// link's security as the user reads it: "TLS" or "DTLS".
std::string handshakeFailure(const std::error_code& error, const std::string& identity, std::string_view protocol);

}  // namespace devicelink
