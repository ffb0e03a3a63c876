// A secured session of ours against an independent decoder: a relay on
// loopback records what our client and server exchange over TLS 1.2 with a
// pre-shared key, text2pcap makes a capture of it, and tshark, given the key,
// finds the plaintext initiate, the TLS records of a PSK cipher suite, and the
// HART-IP request decrypted.
#include <gtest/gtest.h>

#include <asio.hpp>
#include <asio/ssl.hpp>
#include <mutex>
#include <thread>

#include "hart/hart_ip.hpp"
#include "link/tls_psk.hpp"
#include "sim/hart_ip_server.hpp"
#include "sim/sim_bench.hpp"
#include "support/scratch.hpp"
#include "support/shell.hpp"

namespace {

using namespace std::chrono_literals;
namespace ip = hart::ip;

// The same 32 bytes serve as the server's key, the client's key and, written as hex, tshark's
// tls.psk setting, so decryption works only while all three are built from this one vector.
const std::vector<std::uint8_t> keyBytes(32, 0x5A);

// Accepts one connection, connects it to the server and passes the bytes both ways, keeping them in order.
class RecordingRelay {
public:
    // The acceptor binds to loopback on port 0 so a free port is chosen, which port() then
    // reports; the relay thread starts at once and blocks in accept until the client connects.
    explicit RecordingRelay(std::uint16_t serverPort)
        : acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}), serverPort_(serverPort) {
        relaying_ = std::thread([this] { relay(); });
    }
    // The join returns only once both pump directions have ended, and each ends only on a read
    // error or end of stream, so both peers must shut down or close for the destructor to finish.
    ~RecordingRelay() { relaying_.join(); }
    RecordingRelay(const RecordingRelay&) = delete;
    RecordingRelay& operator=(const RecordingRelay&) = delete;

    [[nodiscard]] std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

    // The bytes as text2pcap reads them with -D: "O" from the client, "I" from the server, a packet each.
    std::string dump() {
        // The lock is needed because the two pump threads append to dump_ while the test may read
        // it; the caller gets a copy.
        const std::scoped_lock lock(mutex_);
        return dump_;
    }

private:
    // The server connection is opened only after a client has been accepted, and only one client
    // is ever accepted; server-to-client bytes are pumped on a second thread marked "I" while this
    // thread pumps client-to-server bytes marked "O".
    void relay() {
        asio::ip::tcp::socket client(io_);
        acceptor_.accept(client);
        asio::ip::tcp::socket server(io_);
        server.connect({asio::ip::make_address("127.0.0.1"), serverPort_});
        std::thread back([&] { pump(server, client, "I"); });
        pump(client, server, "O");
        back.join();
    }

    // Each read_some result becomes one text2pcap packet at offset 0000, so packet boundaries
    // follow the reads and not the TLS record boundaries. On a read error or end of stream, the
    // peer's send side is half-closed so that the end travels on to the other direction, and the
    // pump returns.
    void pump(asio::ip::tcp::socket& from, asio::ip::tcp::socket& to, const char* direction) {
        std::array<std::uint8_t, 4096> buffer{};
        asio::error_code error;
        for (;;) {
            const auto count = from.read_some(asio::buffer(buffer), error);
            if (error) {
                to.shutdown(asio::socket_base::shutdown_send, error);
                return;
            }
            {
                // The entry is appended under the lock and before the write, so entries from the
                // two directions never interleave within a line, and the order of entries follows
                // the order of the reads.
                const std::scoped_lock lock(mutex_);
                dump_ +=
                    std::string(direction) + " 0000  " + hart::toHex(hart::ByteView(buffer.data(), count)) + "\n\n";
            }
            asio::write(to, asio::buffer(buffer.data(), count), error);
        }
    }

    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_;
    std::uint16_t serverPort_;
    std::mutex mutex_;
    std::string dump_;
    std::thread relaying_;
};

// tshark prints byte fields as lowercase hex with no separators, so the expected bytes must be in
// the same form for find() to match.
std::string lowerHex(hart::ByteView bytes) {
    auto text = hart::toHex(bytes, "");
    for (auto& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// Reads the fixed header, then takes the total message length from bytes 6 and 7, high byte first,
// and reads the rest behind the header. For example, 0x00 0x0D gives a 13-byte message. Being
// generic, it works on the plain socket and on the TLS stream alike.
hart::Bytes readMessage(auto& stream) {
    hart::Bytes message(ip::headerSize);
    asio::read(stream, asio::buffer(message));
    message.resize(static_cast<std::size_t>(message[6] << 8 | message[7]));
    asio::read(stream, asio::buffer(message.data() + ip::headerSize, message.size() - ip::headerSize));
    return message;
}

TEST(TsharkTls, DecryptsOurSecuredSessionWithTheKey) {
    if (!support::installed("tshark") || !support::installed("text2pcap")) {
        GTEST_SKIP() << "tshark and text2pcap are not installed (Debian package tshark): the TLS capture is not "
                        "checked";
    }
    support::SimBench bench;
    const devicelink::PresharedKey key("HART-IPClient", keyBytes);
    asio::io_context serverIo;
    sim::SecurityPolicy security;
    sim::HartIpServer server(serverIo, bench.device, {"127.0.0.1", 0}, {}, sim::steadyClock(), {}, security, &key);
    std::thread serving([&] { serverIo.run(); });

    hart::Frame commandZero;
    commandZero.address = hart::Address::shortForm(0);
    // The command 0 frame at short address 0 goes out as a token-passing request numbered 2, after
    // the initiate's 1, and it is encoded once so that the exact bytes can be searched for in
    // tshark's output.
    const auto pdu = ip::encodeMessage(ip::makeMessage(ip::MessageType::request, ip::MessageId::tokenPassingPdu, 2,
                                                       hart::encodeFrame(commandZero), ip::secureVersion));
    std::string dump;
    {
        // The relay lives in this inner scope, so its destructor joins the pumps after the client
        // has shut down and before the server is stopped.
        RecordingRelay relay(server.port());
        asio::io_context io;
        asio::ip::tcp::socket socket(io);
        socket.connect({asio::ip::make_address("127.0.0.1"), relay.port()});
        asio::write(socket, asio::buffer(ip::encodeMessage(
                                ip::makeMessage(ip::MessageType::request, ip::MessageId::sessionInitiate, 1,
                                                ip::encodeSessionInitiate({true, 60000}), ip::secureVersion))));
        // Byte 3 of the reply header must be 0 for the initiate to count as accepted; the TLS
        // handshake follows only after that.
        ASSERT_EQ(readMessage(socket)[3], 0) << "the initiate was refused";
        // tshark decrypts TLS 1.2 with the key alone; TLS 1.3 would need the endpoints' key log.
        auto context = devicelink::securePskClientContext(key);
        // The limit is set on the native context before the stream is built, so that this
        // handshake cannot negotiate a newer version.
        SSL_CTX_set_max_proto_version(context.native_handle(), TLS1_2_VERSION);
        // The stream wraps a reference to the same socket, so TLS continues on the connection that
        // carried the plaintext initiate, and the relay records both in one TCP stream.
        asio::ssl::stream<asio::ip::tcp::socket&> tls(socket, context);
        tls.handshake(asio::ssl::stream_base::client);
        asio::write(tls, asio::buffer(pdu));
        const auto answer = readMessage(tls);
        ASSERT_EQ(answer[2], static_cast<std::uint8_t>(ip::MessageId::tokenPassingPdu));
        asio::error_code ignored;
        tls.shutdown(ignored);
        // After the TLS close, shutting down both halves gives the relay's client pump its end of
        // stream, which is what lets the pumps finish.
        socket.shutdown(asio::socket_base::shutdown_both, ignored);
        socket.close();
        dump = relay.dump();
    }
    // stop() is posted so that it runs on the serving thread; run() then returns, and the join can
    // complete.
    asio::post(serverIo, [&] { server.stop(); });
    serving.join();

    const support::ScratchDirectory files;
    const auto text = files.write("session.txt", dump);
    const auto capture = (files / "session.pcap").string();
    // -D reads the I/O direction markers, and -T gives the packets TCP headers with ports 40000
    // and 5094, so that -d can later decode port 5094 as TLS.
    ASSERT_EQ(std::system(
                  ("text2pcap -q -D -T 40000,5094 " + support::quoted(text) + " " + support::quoted(capture)).c_str()),
              0);
    // Each packet becomes one line of comma-separated fields, with repeated values joined by "+",
    // in the order payload, record content type, cipher suite, application data, data.
    const auto fields =
        support::run("tshark -r " + support::quoted(capture) + " -o tls.psk:" + hart::toHex(keyBytes, "") +
                     " -d tcp.port==5094,tls -T fields -E separator=, -E aggregator=+ -e tcp.payload "
                     "-e tls.record.content_type -e tls.handshake.ciphersuite -e tls.app_data "
                     "-e data.data 2>/dev/null");
    SCOPED_TRACE(fields);
    // The plaintext initiate is no TLS record: tshark leaves it as the TCP payload.
    EXPECT_NE(fields.find(lowerHex(
                  ip::encodeMessage(ip::makeMessage(ip::MessageType::request, ip::MessageId::sessionInitiate, 1,
                                                    ip::encodeSessionInitiate({true, 60000}), ip::secureVersion)))),
              std::string::npos);
    // Content type 22 is a handshake record; the match needs 22 as the whole content-type field,
    // directly followed by a suite field that holds 0x00a8 alone.
    EXPECT_NE(fields.find(",22,0x00a8"), std::string::npos) << "no ServerHello of PSK-AES128-GCM-SHA256";
    // Content type 23 marks an application data record.
    EXPECT_NE(fields.find(",23,"), std::string::npos) << "no application data record";
    // The request's plaintext appears only if tshark decrypted the record with the key.
    EXPECT_NE(fields.find(lowerHex(pdu)), std::string::npos) << "the request not decrypted";
}

}  // namespace
