// Simulated transmitters behind one HART-IP server on a loopback port, served
// on a thread of their own, as a gateway with its devices: stopped and
// started again on the same port to look like a gateway that dropped away.
#pragma once

#include <asio.hpp>
#include <optional>
#include <string>
#include <thread>

#include "refhost/component.hpp"
#include "sim/hart_ip_server.hpp"
#include "sim/multiplexer.hpp"

namespace support {

class ServedLoop {
public:
    ServedLoop(const refhost::Component& component, const sim::Options& options, int devices)
        : devices_(component, options, devices) {
        start(0);
    }
    ServedLoop(const ServedLoop&) = delete;
    ServedLoop& operator=(const ServedLoop&) = delete;
    ServedLoop(ServedLoop&&) = delete;
    ServedLoop& operator=(ServedLoop&&) = delete;
    ~ServedLoop() { stop(); }

    // Closes every session and the port.
    void stop() {
        if (!server_) {
            return;
        }
        asio::post(io_, [this] { server_->stop(); });
        thread_.join();
        server_.reset();
        io_.restart();
    }
    // Serves again on the port it had.
    void restart() { start(port_); }

    [[nodiscard]] std::string url() const { return "hart-ip://127.0.0.1:" + std::to_string(port_); }
    [[nodiscard]] sim::Multiplexer& devices() { return devices_; }

private:
    void start(std::uint16_t port) {
        server_.emplace(io_, devices_, sim::ListenAddress{"127.0.0.1", port}, sim::ServiceLimits{}, sim::steadyClock());
        port_ = server_->port();
        thread_ = std::thread([this] { io_.run(); });
    }

    sim::Multiplexer devices_;
    asio::io_context io_;
    std::optional<sim::HartIpServer> server_;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

}  // namespace support
