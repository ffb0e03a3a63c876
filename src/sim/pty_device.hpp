// The simulated transmitter behind a pseudo-terminal, as a device on a HART
// modem: a program opens the path and talks to it as to a serial port.
//
// The line is half duplex: a request that arrives while the device is still
// answering (its reply delayed, or its characters paced) is lost, as on a
// loop, so no backlog builds up. Nothing waits for the client: a reply that
// finds the terminal full, because nobody reads it, first discards what the
// terminal holds.
#pragma once

#include <asio.hpp>
#include <deque>
#include <string>

#include "sim/serial_line.hpp"

namespace sim {

class PtyDevice {
public:
    // Opens the pseudo-terminal; throws std::system_error when it cannot.
    // With `lineTiming` every character leaves one character time after the last.
    PtyDevice(asio::io_context& io, Loop& devices, bool lineTiming, Clock clock);
    PtyDevice(const PtyDevice&) = delete;
    PtyDevice& operator=(const PtyDevice&) = delete;
    PtyDevice(PtyDevice&&) = delete;
    PtyDevice& operator=(PtyDevice&&) = delete;
    ~PtyDevice();

    // The path a client opens.
    [[nodiscard]] const std::string& path() const { return path_; }
    void stop();

private:
    void read();
    void send(const Reply& reply);
    void writeNext();
    void writeOut(hart::ByteView bytes);

    std::string path_;  // before master_, which fills it
    asio::posix::stream_descriptor master_;
    SerialLine line_;
    Clock clock_;
    bool lineTiming_;
    std::array<std::uint8_t, 256> buffer_{};
    std::deque<std::uint8_t> outgoing_;  // the reply being answered, not yet written
    asio::steady_timer pacer_;           // the reply's delay, then each character's time
    int slave_ = -1;
    bool answering_ = false;
    bool stopped_ = false;
};

}  // namespace sim
