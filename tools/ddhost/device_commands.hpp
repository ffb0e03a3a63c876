// The commands that talk to a device: `ddhost scan` finds the devices on a
// link, `ddhost read [NAME...]` reads variables from one. Each takes --device URL (default the simulated transmitter in
// this process), --timeout MS per try and --retries N.
#pragma once

#include <CLI/CLI.hpp>
#include <iosfwd>
#include <set>
#include <string>
#include <vector>

#include "refhost/component.hpp"
#include "refhost/device_session.hpp"

namespace ddhost {

struct LinkOptions {
    std::string device = "sim";
    int timeoutMs = 1000;
    int retries = 3;
};

struct ScanOptions {
    LinkOptions link;
    bool all = false;
    bool json = false;
};

struct ReadOptions {
    LinkOptions link;
    int address = 0;
    std::vector<std::string> names;  // none: the dynamic variables, loop current, percent of range, device status
    bool json = false;
};

void addLinkOptions(CLI::App& command, LinkOptions& options);
refhost::RetryPolicy retryPolicy(const LinkOptions& options);

// The variables that some plain read (one that sends nothing of the host's) carries.
std::set<std::string> readableNames(const refhost::CommandCodec& codec, bool universalOnly);
// The fewest plain reads that carry every name: each time the one that carries most of what is left.
// A name no read carries is BadInput.
std::vector<const refhost::DescribedTransaction*> readPlan(const refhost::CommandCodec& codec,
                                                           std::set<std::string> wanted, bool universalOnly);

CLI::App* addReadCommand(CLI::App& app, ReadOptions& options);

// Reads the names with the fewest read transactions that carry them and prints value, unit and entry text.
void readCommand(const refhost::Component& component, const ReadOptions& options, std::ostream& out);

CLI::App* addScanCommand(CLI::App& app, ScanOptions& options);

// Polls the addresses with command 0 and lists the devices that answer, with their tags.
void scanCommand(const refhost::Component& component, const ScanOptions& options, std::ostream& out);

}  // namespace ddhost
