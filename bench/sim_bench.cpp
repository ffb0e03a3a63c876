// Requests per second through the simulated transmitter, in the same process
// (a read of the dynamic variables and a write through command 145) and
// through HART-IP on loopback, TCP and UDP, also while hostile clients run;
// and the server's memory with 8 sessions open.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "refhost/codec.hpp"
#include "refhost/component.hpp"
#include "sim/hart_ip_server.hpp"
#include "sim/transmitter.hpp"

namespace {

// Members are built in declaration order, so the component exists before the session and the
// transmitter that both take it, and the host has registered and described its items before any
// request is encoded.
struct Device {
    Device() : host(component), transmitter(component, frozen()) {
        host.registerAll();
        host.describeRegisteredItems();
    }
    // The frozen options keep the transmitter's replies the same from one iteration to the next,
    // so every iteration does the same work.
    static sim::Options frozen() {
        sim::Options options;
        options.frozen = true;
        return options;
    }
    // A codec is built on the host session for each call and looks up the described transaction.
    // The request frame is addressed to the transmitter's own address. Callers build the request
    // once, before the timed loop, so this cost is not measured.
    hart::Bytes request(int command, int transaction) {
        const refhost::CommandCodec codec(host);
        return hart::encodeFrame(codec.requestFrame(codec.transaction(command, transaction), transmitter.address()));
    }

    refhost::Component component{DD_COMPONENT_PATH};
    refhost::Session host;
    sim::Transmitter transmitter;
};

// Only `answer` is timed: the request bytes are fixed before the loop and fed to the transmitter
// with no transport in between.
void answerRead(benchmark::State& state) {
    Device device;
    const auto request = device.request(3, 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(device.transmitter.answer(request, hart::Medium::ip));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(answerRead);

void answerWrite(benchmark::State& state) {
    Device device;
    // The request encodes these values from the host session, so they must be set before `request`
    // is called. After that the bytes no longer change.
    device.host.setValue("unit_none", std::int32_t{251});
    device.host.setValue("manu_damping_measure_value", std::int32_t{7});
    const auto request = device.request(145, 262);
    for (auto _ : state) {
        benchmark::DoNotOptimize(device.transmitter.answer(request, hart::Medium::ip));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(answerWrite);

}  // namespace

// ---- through HART-IP on loopback --------------------------------------------------

namespace {

// Wraps a body in a HART-IP request message with the given message id and sequence number.
hart::Bytes ipRequest(hart::ip::MessageId id, std::uint16_t sequence, hart::Bytes body = {}) {
    return hart::ip::encodeMessage(
        hart::ip::makeMessage(hart::ip::MessageType::request, id, sequence, std::move(body)));
}

// Each client's first message, with sequence number 1. The token-passing PDUs that follow use 2.
hart::Bytes initiate() {
    return ipRequest(hart::ip::MessageId::sessionInitiate, 1, hart::ip::encodeSessionInitiate({true, 60000}));
}

// The simulated transmitter served on a port of its own, on a thread of its own.
struct Served {
    // `thread` is the last member, so `io.run()` starts only after the server is bound. Port 0
    // lets the system choose a port, which `server.port()` then reports.
    Served() : server(io, device.transmitter, {"127.0.0.1", 0}, {}, sim::steadyClock()), thread([this] { io.run(); }) {}
    ~Served() {
        // `stop` is posted so that it runs on the serving thread, and the join then waits for
        // `io.run()` to return.
        asio::post(io, [this] { server.stop(); });
        thread.join();
    }
    asio::ip::tcp::endpoint tcp() const { return {asio::ip::make_address("127.0.0.1"), server.port()}; }
    asio::ip::udp::endpoint udp() const { return {asio::ip::make_address("127.0.0.1"), server.port()}; }

    Device device;
    asio::io_context io;
    sim::HartIpServer server;
    std::thread thread;
};

hart::Bytes readMessage(asio::ip::tcp::socket& socket) {
    hart::Bytes message(hart::ip::headerSize);
    asio::read(socket, asio::buffer(message));
    // Bytes 6 and 7 of the header hold the whole message's length, big-endian, header included.
    // For example, 0x00 and 0x1A give 26 bytes, so 26 minus `headerSize` more bytes are read.
    message.resize(static_cast<std::size_t>(message[6] << 8 | message[7]));
    asio::read(socket, asio::buffer(message.data() + hart::ip::headerSize, message.size() - hart::ip::headerSize));
    return message;
}

void answerOverTcp(benchmark::State& state) {
    Served served;
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    socket.connect(served.tcp());
    asio::write(socket, asio::buffer(initiate()));
    // The reply to the initiate is read and dropped before timing starts, so the loop measures
    // only PDU exchanges.
    readMessage(socket);
    const auto pdu = ipRequest(hart::ip::MessageId::tokenPassingPdu, 2, served.device.request(3, 0));
    for (auto _ : state) {
        asio::write(socket, asio::buffer(pdu));
        benchmark::DoNotOptimize(readMessage(socket));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(answerOverTcp)->UseRealTime();

void answerOverUdp(benchmark::State& state) {
    Served served;
    asio::io_context io;
    asio::ip::udp::socket socket(io, asio::ip::udp::endpoint(asio::ip::udp::v4(), 0));
    std::array<std::uint8_t, 512> buffer{};
    asio::ip::udp::endpoint from;
    socket.send_to(asio::buffer(initiate()), served.udp());
    // The 512-byte buffer takes each whole datagram. The initiate reply is received outside the
    // timed loop.
    socket.receive_from(asio::buffer(buffer), from);
    const auto pdu = ipRequest(hart::ip::MessageId::tokenPassingPdu, 2, served.device.request(3, 0));
    for (auto _ : state) {
        socket.send_to(asio::buffer(pdu), served.udp());
        benchmark::DoNotOptimize(socket.receive_from(asio::buffer(buffer), from));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(answerOverUdp)->UseRealTime();

hart::Bytes repeated(const hart::Bytes& message, std::size_t times) {
    hart::Bytes bytes;
    for (std::size_t i = 0; i < times; ++i) {
        bytes.insert(bytes.end(), message.begin(), message.end());
    }
    return bytes;
}

// The read over TCP of a well-behaved client while others are hostile: one
// sent 10,000 requests through a small receive window and never reads, 20
// connected and send nothing, one floods over TCP (reading its answers) and
// one floods over UDP (reading none).
void answerOverTcpWithHostileClients(benchmark::State& state) {
    Served served;
    asio::io_context io;
    const auto pdu = ipRequest(hart::ip::MessageId::tokenPassingPdu, 2, served.device.request(3, 0));

    asio::ip::tcp::socket neverReads(io);
    neverReads.open(asio::ip::tcp::v4());
    // The option is set before `connect`, so the small buffer governs the window this connection
    // advertises.
    neverReads.set_option(asio::socket_base::receive_buffer_size(4096));
    neverReads.connect(served.tcp());
    neverReads.non_blocking(true);
    auto flood = initiate();
    const auto pdus = repeated(pdu, 10000);
    flood.insert(flood.end(), pdus.begin(), pdus.end());
    asio::error_code full;
    // The non-blocking `write_some` sends only what fits and reports a would-block error in `full`
    // rather than throwing. The rest of the flood is never sent.
    neverReads.write_some(asio::buffer(flood), full);

    std::vector<asio::ip::tcp::socket> silent;
    for (int i = 0; i < 20; ++i) {
        // These sockets live until the function returns, so they stay open and silent throughout
        // the timed loop.
        silent.emplace_back(io).connect(served.tcp());
    }

    // The flooder reads all 50 answers of each burst before sending the next one. The stop token
    // is checked only between bursts. The jthreads are declared after `served`, so they are
    // stopped and joined before the server stops.
    std::jthread tcpFlood([&served, &pdu](const std::stop_token& stop) {
        asio::io_context own;
        asio::ip::tcp::socket flooder(own);
        flooder.connect(served.tcp());
        asio::write(flooder, asio::buffer(initiate()));
        readMessage(flooder);
        const auto burst = repeated(pdu, 50);
        while (!stop.stop_requested()) {
            asio::write(flooder, asio::buffer(burst));
            for (int answer = 0; answer < 50; ++answer) {
                readMessage(flooder);
            }
        }
    });
    // It sends PDUs without ever receiving, so replies meant for it pile up unread.
    std::jthread udpFlood([&served, &pdu](const std::stop_token& stop) {
        asio::io_context own;
        asio::ip::udp::socket flooder(own, asio::ip::udp::endpoint(asio::ip::udp::v4(), 0));
        flooder.send_to(asio::buffer(initiate()), served.udp());
        while (!stop.stop_requested()) {
            flooder.send_to(asio::buffer(pdu), served.udp());
        }
    });

    asio::ip::tcp::socket socket(io);
    socket.connect(served.tcp());
    asio::write(socket, asio::buffer(initiate()));
    readMessage(socket);
    for (auto _ : state) {
        asio::write(socket, asio::buffer(pdu));
        benchmark::DoNotOptimize(readMessage(socket));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(answerOverTcpWithHostileClients)->UseRealTime();

// Resident memory in KiB, from the kernel's count of pages.
double residentKib() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    // In statm the first field is the program's total pages and the second its resident pages. For
    // example, 3000 resident pages of 4096 bytes give 12000 KiB.
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1024.0;
}

// What the server holds for 8 open TCP sessions, beyond what it holds with none.
void eightSessionsMemory(benchmark::State& state) {
    for (auto _ : state) {
        Served served;
        asio::io_context io;
        // The measure covers the whole process, clients included, and is taken after the server is
        // already running, so `rss_growth_kib` counts only what the 8 sessions add.
        const auto before = residentKib();
        std::vector<asio::ip::tcp::socket> clients;
        for (int i = 0; i < 8; ++i) {
            clients.emplace_back(io).connect(served.tcp());
            asio::write(clients.back(), asio::buffer(initiate()));
            readMessage(clients.back());
        }
        state.counters["rss_server_kib"] = residentKib();
        state.counters["rss_growth_kib"] = residentKib() - before;
        // The server's own session count shows how many of the 8 initiates it accepted.
        state.counters["sessions"] = static_cast<double>(served.server.sessions());
    }
}
BENCHMARK(eightSessionsMemory)->Iterations(1);

}  // namespace
