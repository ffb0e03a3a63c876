// `ddhost info`: who the component says the device is; with --device, also
// who the device at that URL says it is (command 0 and its tag), and
// whether the description is for it.
#pragma once

#include <CLI/CLI.hpp>
#include <iosfwd>

#include "refhost/component.hpp"
#include "tools/ddhost/device_commands.hpp"

namespace ddhost {

struct InfoOptions {
    LinkOptions link;
    int address = 0;
    bool fromDevice = false;
};

CLI::App* addInfoCommand(CLI::App& app, InfoOptions& options);

void infoCommand(const refhost::Component& component, const InfoOptions& options, std::ostream& out);

}  // namespace ddhost
