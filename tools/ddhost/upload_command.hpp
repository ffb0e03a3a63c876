// `ddhost upload [-o FILE] [--json]`: the device's configuration into a
// dataset file, with a progress bar on a terminal and a summary of what the
// upload cost on the wire.
#pragma once

#include <CLI/CLI.hpp>
#include <iosfwd>
#include <string>

#include "refhost/component.hpp"
#include "tools/ddhost/device_commands.hpp"

namespace ddhost {

struct UploadOptions {
    LinkOptions link;
    int address = 0;
    std::string file = "dataset.json";
    bool json = false;
};

CLI::App* addUploadCommand(CLI::App& app, UploadOptions& options);

// Uploads and writes the dataset, then prints the summary to `out`. With
// `terminal`, a progress bar is drawn on `progress` as the values arrive.
void uploadCommand(const refhost::Component& component, const UploadOptions& options, std::ostream& out,
                   std::ostream& progress, bool terminal);

}  // namespace ddhost
