// `ddhost write NAME=VALUE...`: checks every value against the description as
// it stands, writes them with the fewest write commands, runs the variables'
// edit methods, reads back what the relations name and shows what changed.
#pragma once

#include <CLI/CLI.hpp>
#include <iosfwd>
#include <string>
#include <vector>

#include "refhost/component.hpp"
#include "tools/ddhost/device_commands.hpp"

namespace ddhost {

struct WriteOptions {
    LinkOptions link;
    int address = 0;
    std::vector<std::string> settings;  // NAME=VALUE
    bool json = false;
    std::string language = "en";
    bool names = false;  // --names: variables by name alone
};

CLI::App* addWriteCommand(CLI::App& app, WriteOptions& options);

// The methods' dialog reads `in` and writes to `out` (standard error with --json).
void writeCommand(const refhost::Component& component, const WriteOptions& options, std::istream& in, std::ostream& out,
                  std::ostream& prompts);

}  // namespace ddhost
