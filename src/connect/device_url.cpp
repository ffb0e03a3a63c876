/*
 * Turns the text given for a device into a DeviceUrl, then opens the Transport that the URL's kind
 * calls for. parseDeviceUrl tests the text against fixed prefixes, fills the fields of the kind
 * that matches and keeps the text for messages. openTransport first checks that a pre-shared key
 * is given exactly when the URL is secured. It then builds the simulator, the HART-IP client or
 * the serial transport from those fields. Each refused input ends in refhost::BadInput naming the
 * device text.
 */
#include "connect/device_url.hpp"

#include "hart/hart_ip.hpp"
#include "hart/numbers.hpp"
#include "link/hart_ip_client.hpp"
#include "link/serial_transport.hpp"
#include "refhost/bad_input.hpp"
#include "sim/simulator_transport.hpp"

namespace devicelink {

namespace {

constexpr std::string_view tcpScheme = "hart-ip://";
constexpr std::string_view udpScheme = "hart-ip+udp://";
constexpr std::string_view securedScheme = "hart-ips://";
constexpr std::string_view securedUdpScheme = "hart-ips+udp://";
constexpr std::string_view simulatorPrefix = "sim:";
constexpr std::string_view serialPrefix = "serial:";

// Never returns, so parseDeviceUrl can end with it and still be a function that returns a value.
[[noreturn]] void badUrl(const std::string& text, const std::string& reason) {
    throw refhost::BadInput("device " + refhost::shownText(text) + ": " + reason);
}

void parseHostAndPort(DeviceUrl& url, std::string_view rest) {
    // Any slash refuses the rest, e.g. "host:8080/x" or a trailing "host/"; only HOST[:PORT] may
    // stand here.
    if (rest.find('/') != std::string_view::npos) {
        badUrl(url.text, "nothing may follow HOST[:PORT]");
    }
    hart::ip::Endpoint endpoint;
    try {
        // The std::invalid_argument from splitEndpoint becomes BadInput, with its message after
        // the device text.
        endpoint = hart::ip::splitEndpoint(rest);
    } catch (const std::invalid_argument& error) {
        badUrl(url.text, error.what());
    }
    url.host = endpoint.host;
    // The default port stands unless the text names one.
    url.port = hart::ip::defaultPort;
    if (endpoint.port) {
        const auto port = hart::wholeNumber<unsigned>(*endpoint.port);
        // wholeNumber gives no value for text that is no whole number. "8080" gives port 8080,
        // while "0", "65536" and "x" are refused.
        if (!port || *port == 0 || *port > 65535) {
            badUrl(url.text, "the port must be a number from 1 to 65535");
        }
        url.port = static_cast<std::uint16_t>(*port);
    }
}

}  // namespace

DeviceUrl parseDeviceUrl(const std::string& text) {
    DeviceUrl url;
    url.text = text;
    const std::string_view view(text);
    // Exactly "sim" keeps the defaults: the simulator kind with an empty state file.
    if (text == "sim") {
        return url;
    }
    if (view.starts_with(simulatorPrefix)) {
        url.stateFile = text.substr(simulatorPrefix.size());
        // "sim:" with nothing after it is refused, not read as the plain simulator.
        if (url.stateFile.empty()) {
            badUrl(text, "no state file after \"sim:\"");
        }
        return url;
    }
    if (view.starts_with(tcpScheme)) {
        url.kind = DeviceUrl::Kind::hartIpTcp;
        parseHostAndPort(url, view.substr(tcpScheme.size()));
        return url;
    }
    if (view.starts_with(securedScheme)) {
        url.kind = DeviceUrl::Kind::hartIpTcp;
        // The secured schemes set the same kinds as the plain ones and only add this flag;
        // openTransport then demands a key.
        url.secured = true;
        parseHostAndPort(url, view.substr(securedScheme.size()));
        return url;
    }
    if (view.starts_with(securedUdpScheme)) {
        url.kind = DeviceUrl::Kind::hartIpUdp;
        url.secured = true;
        parseHostAndPort(url, view.substr(securedUdpScheme.size()));
        return url;
    }
    if (view.starts_with(udpScheme)) {
        url.kind = DeviceUrl::Kind::hartIpUdp;
        parseHostAndPort(url, view.substr(udpScheme.size()));
        return url;
    }
    if (view.starts_with(serialPrefix)) {
        url.kind = DeviceUrl::Kind::serial;
        url.serialPath = text.substr(serialPrefix.size());
        if (url.serialPath.empty()) {
            badUrl(text, "no port after \"serial:\"");
        }
        return url;
    }
    // Reached by any text that matches no prefix, such as "hart-ip:/host" with one slash.
    badUrl(text,
           "not a device; use sim, sim:FILE, hart-ip://HOST[:PORT], hart-ip+udp://HOST[:PORT], hart-ips://HOST[:PORT], "
           "hart-ips+udp://HOST[:PORT] or serial:PATH");
}

std::unique_ptr<Transport> openTransport(const DeviceUrl& url, const refhost::Component& component,
                                         std::chrono::milliseconds timeout,
                                         std::optional<devicelink::PresharedKey> key) {
    // Both key checks run before anything is opened, so a key that does not fit the URL never
    // starts a simulator or a connection.
    if (url.secured && !key) {
        throw refhost::BadInput("device " + url.text + " is secured: give --psk-identity and --psk-file");
    }
    if (!url.secured && key) {
        throw refhost::BadInput(
            "a pre-shared key is for a secured device, hart-ips://HOST[:PORT] or hart-ips+udp://HOST[:PORT], not " +
            url.text);
    }
    switch (url.kind) {
        case DeviceUrl::Kind::simulator: {
            sim::Options options;
            options.stateFile = url.stateFile;
            std::unique_ptr<sim::Transmitter> device;
            // Only a damaged state file becomes BadInput; any other failure of the simulator
            // propagates unchanged.
            try {
                device = std::make_unique<sim::Transmitter>(component, options);
            } catch (const sim::StateFileError& error) {
                throw refhost::BadInput(error.what());
            }
            return std::make_unique<SimulatorTransport>(std::move(device), url.text);
        }
        case DeviceUrl::Kind::hartIpTcp:
        case DeviceUrl::Kind::hartIpUdp: {
            // Both HART-IP kinds share one client class and differ only in the protocol; the key
            // is moved into the client.
            const auto protocol =
                url.kind == DeviceUrl::Kind::hartIpTcp ? HartIpClient::Protocol::tcp : HartIpClient::Protocol::udp;
            return std::make_unique<HartIpClient>(url.host, url.port, protocol, timeout, url.text, std::move(key));
        }
        case DeviceUrl::Kind::serial:
            return std::make_unique<SerialTransport>(url.serialPath, url.text);
    }
    // Reached only if kind holds a value outside the enumerators, since every case above returns.
    throw std::logic_error("unknown device kind");
}

}  // namespace devicelink
