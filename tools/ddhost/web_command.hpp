// `ddhost web`: the configurator in a browser, served until Ctrl-C.
#pragma once

#include <CLI/CLI.hpp>
#include <iosfwd>
#include <string>

#include "refhost/component.hpp"
#include "tools/ddhost/device_commands.hpp"

namespace ddhost {

struct WebOptions {
    LinkOptions link;
    int address = 0;
    std::string language = "en";
    std::string listen = "127.0.0.1:8080";
    std::string token;  // needed on an address other than loopback; "new" makes one
    double intervalSeconds = 1.0;
};

CLI::App* addWebCommand(CLI::App& app, WebOptions& options);

// Prints the address to open on `out` once it listens; returns when SIGINT or SIGTERM ends it.
void webCommand(const refhost::Component& component, const WebOptions& options, std::ostream& out);

}  // namespace ddhost
