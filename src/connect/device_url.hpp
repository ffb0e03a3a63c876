// Which device a command talks to, as given with --device.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "link/preshared_key.hpp"
#include "link/transport.hpp"
#include "refhost/component.hpp"

namespace devicelink {

struct DeviceUrl {
    enum class Kind : std::uint8_t { simulator, hartIpTcp, hartIpUdp, serial };
    Kind kind = Kind::simulator;
    std::string stateFile;  // simulator: empty for none
    std::string host;       // HART-IP
    std::uint16_t port = 0;
    bool secured = false;    // hart-ips:// (TLS), hart-ips+udp:// (DTLS): a secured session with a pre-shared key
    std::string serialPath;  // serial: the port (or pseudo-terminal)
    std::string text;        // as given
};

// Throws refhost::BadInput naming the text and what is wrong with it.
DeviceUrl parseDeviceUrl(const std::string& text);

// Opens the link: the simulator starts, a HART-IP session is initiated, the serial port is set up.
// Throws LinkError when it cannot be opened; a damaged simulator state file is BadInput, and so is
// a key given for a device that is not secured, or none for one that is.
std::unique_ptr<Transport> openTransport(const DeviceUrl& url, const refhost::Component& component,
                                         std::chrono::milliseconds timeout,
                                         std::optional<devicelink::PresharedKey> key = std::nullopt);

}  // namespace devicelink
