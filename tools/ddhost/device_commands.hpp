// The commands that talk to a device: `ddhost scan` finds the devices on a
// link, `ddhost read [NAME...]` reads variables from one. Each takes --device URL (default the simulated transmitter in
// this process), --timeout MS per try and --retries N.
#pragma once

#include <CLI/CLI.hpp>
#include <iosfwd>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "refhost/component.hpp"
#include "refhost/device_session.hpp"
#include "refhost/session.hpp"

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

CLI::App* addReadCommand(CLI::App& app, ReadOptions& options);

// Reads the names with the fewest read transactions that carry them and prints value, unit and entry text.
void readCommand(const refhost::Component& component, const ReadOptions& options, std::ostream& out);

CLI::App* addScanCommand(CLI::App& app, ScanOptions& options);

// Polls the addresses with command 0 and lists the devices that answer, with their tags.
void scanCommand(const refhost::Component& component, const ScanOptions& options, std::ostream& out);

// What the device commands share (monitor reads the way read does).
void addLinkOptions(CLI::App& command, LinkOptions& options);
refhost::RetryPolicy retryPolicy(const LinkOptions& options);
// Every item registered, so that the device's values have variables to arrive in.
void prepare(refhost::Session& session);
// The fewest plain read transactions that carry every name (only universal ones for a foreign device).
std::vector<const refhost::DescribedTransaction*> readPlan(const refhost::CommandCodec& codec,
                                                           std::set<std::string> wanted, bool universalOnly);
// The dynamic variables, loop current, percent of range and device status, as commands 3 and 2 carry them.
std::vector<std::string> defaultNames(const refhost::CommandCodec& codec);
// Variable -> the variable that holds its unit, from the unit relations.
std::map<std::string, std::string> unitVariables(refhost::Session& session);
// The entry text of an enumerated variable's value; empty when it has none.
std::string entryText(const refhost::Variable& variable);

}  // namespace ddhost
