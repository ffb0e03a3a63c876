// `ddhost download FILE [--yes] [--no-verify] [--json]`: a dataset's values
// written into the device through the component's download hooks, read back
// and compared, with a report of what was written, skipped, refused and
// what reads back otherwise.
#pragma once

#include <CLI/CLI.hpp>
#include <iosfwd>
#include <string>

#include "refhost/component.hpp"
#include "tools/ddhost/device_commands.hpp"

namespace ddhost {

struct DownloadOptions {
    LinkOptions link;
    int address = 0;
    std::string file;
    bool yes = false;  // accepts the hooks' questions (the operating-mode warning)
    bool noVerify = false;
    bool json = false;
};

CLI::App* addDownloadCommand(CLI::App& app, DownloadOptions& options);

// Downloads and prints the report to `out`; questions and notices go to
// `prompts`. A question is asked on `in` only when `terminal`; otherwise
// only --yes answers it. False when anything was refused, did not read back
// as written, or the download stopped: ddhost then ends with status 1.
bool downloadCommand(const refhost::Component& component, const DownloadOptions& options, std::istream& in,
                     std::ostream& out, std::ostream& prompts, bool terminal);

}  // namespace ddhost
