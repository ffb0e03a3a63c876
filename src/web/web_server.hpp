// `ddhost web`: the configurator in a browser. The page's own files, a JSON
// API over the device's operations and a WebSocket that pushes every status
// refresh, on one HTTP server.
//
// Who may use it: on a loopback address with no token, the browser on this
// machine, and only under the names it knows this machine by (a page of
// another site that renames itself to 127.0.0.1 gets nothing). With a token,
// every request carries it: in the address (`?token=`), as a bearer token,
// or in the cookie the first page sets. Changes and the WebSocket come only
// from the server's own pages (their Origin).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "refhost/component.hpp"
#include "web/device_worker.hpp"

namespace web {

struct ServerOptions {
    std::string host = "127.0.0.1";
    std::uint16_t port = 8080;  // 0: one the system chooses
    std::string token;          // empty: none asked, for a loopback address only
};

// Whether `host` is an address of this machine only (127.0.0.0/8, ::1, localhost).
bool isLoopback(const std::string& host);
// A token for a server on the network: 128 random bits as hex.
std::string newToken();

class WebServer {
public:
    // Listens at once (BadInput when it cannot); the device is opened on its own thread.
    WebServer(const refhost::Component& component, ServerOptions server, DeviceOptions device);
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;
    WebServer(WebServer&&) = delete;
    WebServer& operator=(WebServer&&) = delete;

    // The port it listens on.
    [[nodiscard]] std::uint16_t port() const;
    // The address a browser opens, with the token when there is one.
    [[nodiscard]] std::string address() const;
    // Serves until stop(), from any thread, or with `stopOnSignals` until SIGINT or SIGTERM.
    void run(bool stopOnSignals);
    void stop();

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace web
