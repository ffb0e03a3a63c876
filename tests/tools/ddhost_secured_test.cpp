// Secured HART-IP from the command line: `ddhost serve` with a key, the
// device commands over hart-ips://, `ddhost audit`, and the refusals a user
// sees: a key file others can read, a server open to the network without
// security, a client of the wrong version. The key never shows.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <asio.hpp>
#include <csignal>
#include <nlohmann/json.hpp>

#include "hart/bytes.hpp"
#include "hart/hart_ip.hpp"
#include "hart/hart_ip_v2.hpp"
#include "support/ddhost.hpp"
#include "support/scratch.hpp"

namespace {

using json = nlohmann::json;

// The shared key in hex, written to every key file here; tests search the output for its first 16
// characters to show that no part of it is ever printed.
const std::string keyHex = "6b65792d6f662d7468652d62656e63682d30313233343536373839616263646566";

// Runs one secured `ddhost serve` on a free loopback port for the life of the object and builds
// client arguments that reach it. Members are initialised in declaration order, so files exists
// before keyFile is written into it, and keyFile is set before the constructor body runs chmod on
// it and passes it to serve.
struct SecuredDdhost {
    // serveOptions go after the key options, so a test can add flags such as --state without
    // repeating the secured set-up.
    explicit SecuredDdhost(const std::vector<std::string>& serveOptions = {}) {
        // The mode is narrowed before serving because serve refuses a key file that others may
        // read, as RefusesUnsafeSetUps checks with 0644.
        EXPECT_EQ(chmod(keyFile.c_str(), 0600), 0);
        // Port 0 lets the system pick a free port, so runs in parallel do not collide; the port
        // actually bound is read back from the first line.
        std::vector<std::string> arguments{"--listen", "127.0.0.1:0", "--psk-identity", "bench", "--psk-file", keyFile};
        arguments.insert(arguments.end(), serveOptions.begin(), serveOptions.end());
        served = support::startDdhostServe(arguments);
        const auto& line = served.firstLine;
        const auto start = line.find("127.0.0.1:") + 10;
        port = line.substr(start, line.find(' ', start) - start);
    }
    // SIGTERM and then a blocking waitpid keep the serve process from outliving the test. A start
    // that failed leaves pid at zero or below, and then there is nothing to stop.
    ~SecuredDdhost() {
        if (served.pid > 0) {
            kill(served.pid, SIGTERM);
            waitpid(served.pid, nullptr, 0);
        }
    }
    // Copies are deleted because two objects would each signal and reap the same process.
    SecuredDdhost(const SecuredDdhost&) = delete;
    SecuredDdhost& operator=(const SecuredDdhost&) = delete;

    // Appends the device URL, the key identity, the key file and a 2000 ms timeout to a client
    // command. The scheme picks TLS or DTLS. identity lets a test present an unknown name while
    // still sending the same key file.
    [[nodiscard]] std::vector<std::string> secured(std::vector<std::string> arguments, const std::string& scheme,
                                                   const std::string& identity = "bench") const {
        arguments.insert(arguments.end(), {"--device", scheme + "127.0.0.1:" + port, "--psk-identity", identity,
                                           "--psk-file", keyFile, "--timeout", "2000"});
        return arguments;
    }

    support::ScratchDirectory files;
    // The key is stored with a trailing newline, and the sessions below must still succeed with
    // it.
    std::string keyFile = files.write("key.hex", keyHex + "\n");
    support::ServingDdhost served;
    std::string port;
};

// The secured scheme and the plain one of a transport.
struct Schemes {
    std::string secured;
    std::string plain;
};

// Each test in this suite runs once per transport, with that transport's secured and plain schemes
// as its parameter.
class DdhostSecured : public testing::TestWithParam<Schemes> {};

INSTANTIATE_TEST_SUITE_P(OverTcpAndUdp, DdhostSecured,
                         testing::Values(Schemes{"hart-ips://", "hart-ip://"},
                                         Schemes{"hart-ips+udp://", "hart-ip+udp://"}),
                         [](const testing::TestParamInfo<Schemes>& instance) {
                             // The instances are named by the plain scheme, so the two runs are
                             // told apart by Tls or Dtls in their names.
                             return instance.param.plain == "hart-ip://" ? "Tls" : "Dtls";
                         });

TEST_P(DdhostSecured, CommandsAndTheAuditLogOverASecuredSession) {
    const auto& scheme = GetParam().secured;
    // One server serves all four client runs below, so its audit log gathers their records in the
    // order they connect.
    const SecuredDdhost server;
    ASSERT_GT(server.served.pid, 0);
    // The listening line states the security in use and that v1 is refused, but never the key.
    EXPECT_EQ(server.served.firstLine, "listening on 127.0.0.1:" + server.port +
                                           " (HART-IP v2 secured with TLS on TCP and DTLS on UDP, key identity bench; "
                                           "HART-IP v1 refused)");

    // --trace writes the frames to standard error; reading the tag must show a " cmd 13 " frame
    // there.
    const auto read = support::runDdhost(server.secured({"read", "tag", "--trace"}, scheme));
    ASSERT_EQ(read.status, 0) << read.err;
    EXPECT_NE(read.out.find("PH-SIM"), std::string::npos) << read.out;
    // The trace shows the frames inside TLS or DTLS as over a plain session, and nothing of the key.
    EXPECT_NE(read.err.find(" cmd 13 "), std::string::npos) << read.err;
    // Both standard output and standard error are searched for the start of the key.
    for (const auto& output : {read.out, read.err}) {
        EXPECT_EQ(output.find(keyHex.substr(0, 16)), std::string::npos);
    }

    // A plain-scheme client on the same port is refused with exit status 1 and told which scheme
    // to use; its attempt is still logged and becomes records[1].
    const auto plain = support::runDdhost({"read", "tag", "--device", GetParam().plain + "127.0.0.1:" + server.port});
    EXPECT_EQ(plain.status, 1);
    EXPECT_NE(plain.err.find("the server takes only secured sessions (HART-IP v2); use hart-ips://"), std::string::npos)
        << plain.err;
    // The same key file under an unknown identity fails the handshake with exit status 1, and that
    // attempt becomes records[2].
    const auto stranger = support::runDdhost(server.secured({"read", "tag"}, scheme, "stranger"));
    EXPECT_EQ(stranger.status, 1);
    EXPECT_NE(stranger.err.find("the server refused the key for identity stranger"), std::string::npos) << stranger.err;

    // The audit itself runs over a secured session, which is why its own session is the last
    // record and is still open.
    const auto audit = support::runDdhost(server.secured({"audit", "--json"}, scheme));
    ASSERT_EQ(audit.status, 0) << audit.err;
    const auto log = json::parse(audit.out);
    EXPECT_EQ(log["format"], 1);
    const auto& records = log["records"];
    // The read, the plain initiate, the stranger's handshake, and this session, still open.
    ASSERT_EQ(records.size(), 4U) << audit.out;
    // Records follow the order of connection: the read ended with status "none", the plain
    // initiate was a "bad session initiate", and the stranger's failed handshake is also marked
    // "aborted".
    EXPECT_EQ(records[0]["status_text"], "none");
    EXPECT_EQ(records[1]["status_text"], "bad session initiate");
    EXPECT_EQ(records[2]["status_text"], "bad session initiate, aborted");
    EXPECT_TRUE(records[3]["disconnected"].is_null());
    EXPECT_EQ(records[0]["client"].get<std::string>().rfind("127.0.0.1:", 0), 0U);
}

// Every unsafe set-up must end with exit status 2 before any session starts, with a message that
// names the problem and never the key.
TEST(DdhostSecuredSetUp, RefusesUnsafeSetUps) {
    const support::ScratchDirectory files;
    const auto open = files.write("open.hex", keyHex);
    // Two key files that differ only in mode: 0644 lets group and others read the file, while 0600
    // is for the owner alone.
    ASSERT_EQ(chmod(open.c_str(), 0644), 0);
    const auto owned = files.write("owned.hex", keyHex);
    // The owned key lets the --allow-v1 case fail for that flag alone, not for the key file's
    // mode.
    ASSERT_EQ(chmod(owned.c_str(), 0600), 0);
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string message;
    };
    const std::vector<Case> cases{
        {"a key file others can read",
         {"serve", "--listen", "127.0.0.1:0", "--psk-identity", "bench", "--psk-file", open},
         "may be read or written by others (mode 0644); make it the owner's alone: chmod 600"},
        {"no key on the network",
         {"serve", "--listen", "0.0.0.0:0"},
         "serving sessions that are not secured on 0.0.0.0 lets anyone on the network read and write the device"},
        {"version 1 allowed on the network",
         {"serve", "--listen", "0.0.0.0:0", "--psk-identity", "bench", "--psk-file", owned, "--allow-v1"},
         "give --psk-identity and --psk-file without --allow-v1, or --insecure to do it anyway"},
        {"a secured device without a key", {"read", "--device", "hart-ips://127.0.0.1:1"}, "is secured: give"},
    };
    for (const auto& c : cases) {
        const auto outcome = support::runDdhost(c.arguments);
        EXPECT_EQ(outcome.status, 2) << c.what << "\n" << outcome.err;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << c.what << "\n" << outcome.err;
        // Even the refusals quote no part of the key.
        EXPECT_EQ(outcome.err.find(keyHex.substr(0, 16)), std::string::npos) << c.what;
    }
}

// The audit log lives in the state file: a restart finds the records of the runs before, the newest 128 of
// them, the session the stop ended included, under a power-up time of its own.
TEST(DdhostSecuredState, TheAuditLogOutlivesARestart) {
    // The directory outlives both servers, so the second server loads what the first one saved.
    const support::ScratchDirectory kept;
    // An earlier run's full log: a client at 10.0.0.1, on ports 1 to 128.
    hart::ip::AuditLog earlier;
    // A full earlier log of auditRecordsKept records (128, as the later checks count): connect
    // times run from 1,600,000,001 to 1,600,000,128, and each disconnect is one second later.
    for (std::uint16_t port = 1; port <= hart::ip::auditRecordsKept; ++port) {
        hart::ip::AuditRecord record;
        record.clientIpv4 = {10, 0, 0, 1};
        record.clientPort = port;
        record.connectTime = 1'600'000'000U + port;
        record.disconnectTime = record.connectTime + 1;
        earlier.records.push_back(record);
    }
    // The state file holds format 1, no changed values, and the earlier log encoded as hex with an
    // empty separator.
    const auto state = kept.write("state.json", json{{"format", 1},
                                                     {"values", json::object()},
                                                     {"audit_log", hart::toHex(hart::ip::encodeAuditLog(earlier), "")}}
                                                    .dump());
    {
        asio::io_context io;
        // Declared before first so it is destroyed after first: the server stops while this
        // connection is still open, and the socket closes only afterwards.
        asio::ip::tcp::socket inHandshake(io);  // outlives the server, which ends the session when it stops
        // --state makes the server load the earlier log when it starts and save its own log when
        // it stops.
        const SecuredDdhost first({"--state", state});
        ASSERT_GT(first.served.pid, 0);
        // This read adds one completed record to the 128 loaded.
        const auto read = support::runDdhost(first.secured({"read", "tag"}, "hart-ips://"));
        ASSERT_EQ(read.status, 0) << read.err;
        // A raw TCP connection sends a session initiate with secureVersion in its header and reads
        // a 13-byte answer whose status must be 0. The session then stays open until the server
        // stops, which records it as aborted.
        inHandshake.connect({asio::ip::make_address("127.0.0.1"), static_cast<std::uint16_t>(std::stoi(first.port))});
        asio::write(inHandshake, asio::buffer(hart::ip::encodeMessage(hart::ip::makeMessage(
                                     hart::ip::MessageType::request, hart::ip::MessageId::sessionInitiate, 1,
                                     hart::ip::encodeSessionInitiate({true, 60000}), hart::ip::secureVersion))));
        hart::Bytes answer(13);
        asio::read(inHandshake, asio::buffer(answer));
        ASSERT_EQ(hart::ip::parseMessage(answer).message.status, 0);
    }

    // A second server reads the same state file.
    const SecuredDdhost second({"--state", state});
    ASSERT_GT(second.served.pid, 0);
    // The audit goes over DTLS and is answered from the same log that holds the TCP sessions.
    const auto audit = support::runDdhost(second.secured({"audit", "--json"}, "hart-ips+udp://"));
    ASSERT_EQ(audit.status, 0) << audit.err;
    const auto log = json::parse(audit.out);
    const auto& records = log["records"];
    // The earlier 128, the read and the stopped session kept 128 of them; this audit's own session, open,
    // comes last in the answer, which holds 128 too.
    ASSERT_EQ(records.size(), hart::ip::auditRecordsKept) << audit.out;
    // There are 128 earlier records plus the read plus the stopped session, 130 in all. Keeping
    // 128 drops ports 1 and 2. The audit's own open session is then appended and the answer again
    // holds 128, which drops port 3, so the first record is port 4.
    EXPECT_EQ(records[0]["client"], "10.0.0.1:4");
    // Index 124 holds port 128, because 128 - 4 = 124.
    EXPECT_EQ(records[124]["client"], "10.0.0.1:128");
    // Port 128 connected at 1,600,000,128 seconds after the epoch, which is 2020-09-13T12:28:48Z.
    EXPECT_EQ(records[124]["connected"], "2020-09-13T12:28:48Z");
    EXPECT_EQ(records[125]["status_text"], "none");
    EXPECT_EQ(records[125]["client"].get<std::string>().rfind("127.0.0.1:", 0), 0U);
    // The initiate-only session from the first run was ended by that run's stop, so it is marked
    // "aborted" and has a disconnect time.
    EXPECT_EQ(records[126]["status_text"], "aborted");
    EXPECT_FALSE(records[126]["disconnected"].is_null());
    EXPECT_TRUE(records[127]["disconnected"].is_null());
    // These timestamps compare as strings in time order, so the second run's power-up is no
    // earlier than the moment the first run ended that session.
    EXPECT_GE(log["power_up_time"].get<std::string>(), records[126]["disconnected"].get<std::string>());
}

}  // namespace
