// `ddhost serve`: the simulated transmitter as a HART-IP server (TCP and UDP)
// and, with --pty, as a device on a HART modem behind a pseudo-terminal,
// until SIGINT or SIGTERM; then every session is closed, the state saved, a
// line says so, exit 0.
// With --psk-identity and --psk-file it serves secured sessions (TLS with the
// pre-shared key) and refuses plain ones unless --allow-v1. Serving plain
// sessions on an address other than loopback needs --insecure, and is said at start.
#pragma once

#include <CLI/CLI.hpp>
#include <iosfwd>
#include <string>

#include "refhost/component.hpp"
#include "sim/transmitter.hpp"

namespace ddhost {

struct ServeOptions {
    std::string listen = "127.0.0.1:5094";
    std::string pskIdentity;  // with pskFile: secured sessions (HART-IP v2 over TLS)
    std::string pskFile;
    bool allowV1 = false;   // with a key: serve HART-IP v1 sessions as well
    bool insecure = false;  // serve without security on an address other than loopback
    std::size_t sessions = 8;
    bool pty = false;
    bool lineTiming = false;
    int devices = 1;  // transmitters behind the server, at polling addresses 0 to devices - 1
    sim::Options device;
};

CLI::App* addServeCommand(CLI::App& app, ServeOptions& options);

// Prints where it listens to `out` once it does, and what the operator should
// know while it runs (accepting paused) to `err`; returns when a signal ends it.
void serveCommand(const refhost::Component& component, const ServeOptions& options, std::ostream& out,
                  std::ostream& err);

}  // namespace ddhost
