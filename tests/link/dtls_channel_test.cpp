// DTLS with a pre-shared key between two channels in memory, the datagrams
// carried by the test: the cookie exchange keeps the server stateless and
// binds the cookie to the peer, a wrong key is refused with an alert the
// client reads as such, and a lost flight goes again.
#include "link/dtls_channel.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

using devicelink::DtlsChannel;
using devicelink::DtlsContext;
using devicelink::PresharedKey;
using devicelink::PskRole;

// In a TLS record, content type 22 marks a handshake, and handshake type 3 is HelloVerifyRequest.
// A DTLS record header is 13 bytes long: type, version, epoch, sequence and length.
constexpr std::uint8_t handshakeRecord = 22;
constexpr std::uint8_t helloVerifyRequest = 3;
constexpr std::size_t recordHeaderSize = 13;

// These are two peer identities that differ only in their fourth byte. The cookie is bound to
// whichever one the server channel is built for.
const hart::Bytes here{127, 0, 0, 1, 0x13, 0xE6};
const hart::Bytes elsewhere{127, 0, 0, 2, 0x13, 0xE6};

// The size check guards the read of the first handshake byte, which follows the header.
bool isHelloVerifyRequest(const hart::Bytes& datagram) {
    return datagram.size() > recordHeaderSize && datagram[0] == handshakeRecord &&
           datagram[recordHeaderSize] == helloVerifyRequest;
}

// The server's key is fixed. The client's key bytes default to the same 32 bytes, so the handshake
// succeeds unless a test passes other bytes.
struct Peers {
    explicit Peers(std::vector<std::uint8_t> clientBytes = std::vector<std::uint8_t>(32, 0x5A))
        : clientKey("HART-IPClient", std::move(clientBytes)) {}

    // The client's first hello, its answer, the hello with the cookie: the server's channel for `peer` once admitted.
    std::unique_ptr<DtlsChannel> admitted(const hart::Bytes& cookiePeer, const hart::Bytes& helloPeer) {
        const auto first = client.advance();
        EXPECT_EQ(first.datagrams.size(), 1U);  // the ClientHello
        hart::Bytes reply;
        // This channel is a temporary that is discarded at the end of the statement. Nothing of
        // the first hello survives on the server side, and only the cookie carried in `reply`
        // links the two hellos.
        EXPECT_FALSE(DtlsChannel(serverContext, cookiePeer).admit(first.datagrams.front(), reply));
        EXPECT_TRUE(isHelloVerifyRequest(reply));
        const auto second = client.receive(reply);
        EXPECT_EQ(second.datagrams.size(), 1U);
        auto server = std::make_unique<DtlsChannel>(serverContext, helloPeer);
        hart::Bytes again;
        // admit fails when the cookie was made for another peer. Its answer is kept in lastReply
        // for the test to inspect.
        if (!server->admit(second.datagrams.front(), again)) {
            lastReply = again;
            return nullptr;
        }
        return server;
    }

    // Datagrams both ways, from the server's `fromServer` on, until neither side has more to say; the
    // failure each side met, if any.
    std::pair<std::optional<std::error_code>, std::optional<std::error_code>> converse(
        DtlsChannel& server, DtlsChannel::Progress fromServer) {
        // Each side keeps its first failure, and later ones do not overwrite it. A round delivers
        // all of the server's datagrams to the client, then all of the client's answers to the
        // server. The loop ends when the server has nothing more to send.
        std::optional<std::error_code> serverFailure = fromServer.failure;
        std::optional<std::error_code> clientFailure;
        while (!fromServer.datagrams.empty()) {
            DtlsChannel::Progress fromClient;
            for (const auto& datagram : fromServer.datagrams) {
                auto step = client.receive(datagram);
                clientFailure = clientFailure ? clientFailure : step.failure;
                fromClient.datagrams.insert(fromClient.datagrams.end(), step.datagrams.begin(), step.datagrams.end());
            }
            // The server's outgoing list is cleared so that only this round's answers go back to
            // the client.
            fromServer = {};
            for (const auto& datagram : fromClient.datagrams) {
                auto step = server.receive(datagram);
                serverFailure = serverFailure ? serverFailure : step.failure;
                fromServer.datagrams.insert(fromServer.datagrams.end(), step.datagrams.begin(), step.datagrams.end());
            }
        }
        return {serverFailure, clientFailure};
    }

    // The contexts are declared after the keys they are built from, and `client` after its
    // context. Members are initialised in declaration order, so this order is required.
    PresharedKey serverKey{"HART-IPClient", std::vector<std::uint8_t>(32, 0x5A)};
    PresharedKey clientKey;
    DtlsContext serverContext{serverKey, PskRole::server};
    DtlsContext clientContext{clientKey, PskRole::client};
    DtlsChannel client{clientContext};
    hart::Bytes lastReply;
};

TEST(DtlsChannel, TheCookieExchangeLeadsToAChannelThatCarriesMessages) {
    Peers peers;
    const auto server = peers.admitted(here, here);
    ASSERT_NE(server, nullptr);
    const auto [serverFailure, clientFailure] = peers.converse(*server, server->advance());
    EXPECT_FALSE(serverFailure);
    EXPECT_FALSE(clientFailure);
    ASSERT_TRUE(server->established());
    ASSERT_TRUE(peers.client.established());

    const hart::Bytes message{1, 0, 2, 0, 0, 1, 0, 8};
    const auto sealed = peers.client.seal(message);
    // The sealed datagram must not contain the plaintext as one contiguous run of bytes.
    EXPECT_EQ(std::search(sealed.begin(), sealed.end(), message.begin(), message.end()), sealed.end())
        << "the message went in the clear";
    const auto received = server->receive(sealed);
    ASSERT_EQ(received.messages.size(), 1U);
    EXPECT_EQ(received.messages.front(), message);
}

TEST(DtlsChannel, ACookieMadeForAnotherAddressIsAskedForAgain) {
    Peers peers;
    EXPECT_EQ(peers.admitted(elsewhere, here), nullptr);
    EXPECT_TRUE(isHelloVerifyRequest(peers.lastReply));
}

TEST(DtlsChannel, ADatagramThatIsNoHelloIsDroppedWithoutAnswer) {
    Peers peers;
    DtlsChannel server(peers.serverContext, here);
    hart::Bytes reply{0xFF};
    // `reply` is pre-filled with one byte, so the empty check proves admit cleared it. The
    // datagram is not a handshake record, and it gets no answer at all.
    EXPECT_FALSE(server.admit(hart::Bytes{1, 0, 0, 0, 0, 1, 0, 13, 1, 0, 0, 0xEA, 0x60}, reply));
    EXPECT_TRUE(reply.empty());
}

TEST(DtlsChannel, AWrongKeyIsRefusedWithAnAlert) {
    auto wrong = std::vector<std::uint8_t>(32, 0x5A);
    // Flipping the lowest bit of the last byte makes the client's key differ from the server's in
    // a single bit.
    wrong.back() ^= 1U;
    Peers peers(wrong);
    const auto server = peers.admitted(here, here);
    ASSERT_NE(server, nullptr);
    const auto [serverFailure, clientFailure] = peers.converse(*server, server->advance());
    ASSERT_TRUE(serverFailure.has_value());
    ASSERT_TRUE(clientFailure.has_value());
    EXPECT_FALSE(server->established());
    // handshakeFailure turns the client's error into words, naming the identity.
    EXPECT_EQ(devicelink::handshakeFailure(*clientFailure, "HART-IPClient", "DTLS"),
              "the server refused the key for identity HART-IPClient");
}

TEST(DtlsChannel, AFlightLostIsSentAgainWhenItsTimeComes) {
    Peers peers;
    const auto server = peers.admitted(here, here);
    ASSERT_NE(server, nullptr);
    const auto lost = server->advance();  // the server's flight never arrives
    ASSERT_FALSE(lost.datagrams.empty());
    // The server's clock, not the test's, decides when the flight is due. The wait must be
    // positive, and asking before then yields nothing.
    const auto due = server->retransmitDue();
    ASSERT_TRUE(due.has_value());
    EXPECT_GT(due->count(), 0);
    EXPECT_TRUE(server->retransmit().datagrams.empty()) << "sent again before its time";
    // OpenSSL keeps the time itself: nothing to advance but the wait.
    std::this_thread::sleep_for(*due + std::chrono::milliseconds(5));
    const auto again = server->retransmit();
    ASSERT_FALSE(again.datagrams.empty());
    const auto [serverFailure, clientFailure] = peers.converse(*server, again);
    EXPECT_FALSE(serverFailure);
    EXPECT_FALSE(clientFailure);
    EXPECT_TRUE(server->established());
    EXPECT_TRUE(peers.client.established());
}

}  // namespace
