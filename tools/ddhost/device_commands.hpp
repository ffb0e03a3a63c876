// The commands that talk to a device: `ddhost scan` finds the devices on a
// link, `ddhost read [NAME...]` reads variables from one. Each takes --device
// URL (default the simulated transmitter in this process), --timeout MS per
// try, --retries N and --trace; and the link options the other device
// commands share.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "connect/opened_device.hpp"
#include "device/device_session.hpp"
#include "refhost/clock.hpp"
#include "refhost/component.hpp"
#include "refhost/display.hpp"
#include "refhost/session.hpp"
#include "refhost/value_json.hpp"

namespace ddhost {

using devicelink::Link;
using devicelink::LinkOptions;
using devicelink::OpenedDevice;
using devicelink::prepare;
using devicelink::retryPolicy;
using refhost::shownJson;
using refhost::valueJson;

// --device, --timeout, --retries, --trace, --psk-identity and --psk-file (or DDHOST_PSK_FILE).
void addLinkOptions(CLI::App& command, LinkOptions& options);
// --address N: the device's polling address, 0 to 63.
void addAddressOption(CLI::App& command, int& address);
// The link options and --address: the options of a command that talks to one device.
void addDeviceOptions(CLI::App& command, LinkOptions& options, int& address);
// The link options and --address for a command that also works without a
// device: --device (its description begins with `use`) has no default, and the
// other options are usage errors without it.
CLI::Option* addOptionalDevice(CLI::App& command, LinkOptions& link, int& address, const std::string& use);
// --lang en|fr|de|kt: the language of labels, units and entry texts.
void addLanguageOption(CLI::App& command, std::string& language);
// A method's wait, in real time.
void waitSeconds(std::int32_t seconds);
// Notices of the methods' link to the device, as "ddhost: ..." lines on `out`.
std::function<void(const std::string&)> noticesTo(std::ostream& out);
// How a listing names a variable: "Label (name)", or with --names the name alone.
std::string shownName(const refhost::ValueFormatter& formatter, const std::string& name, bool namesOnly);
// --names: variables by name alone.
void addNamesOption(CLI::App& command, bool& namesOnly);

struct ScanOptions {
    LinkOptions link;
    bool all = false;
    bool json = false;
    // --timeout and --retries given: they win over the timing the link suggests (refhost/scan_timing.hpp).
    bool timeoutGiven = false;
    bool retriesGiven = false;
};

struct ReadOptions {
    LinkOptions link;
    int address = 0;
    std::vector<std::string> variables;  // as typed; none: the dynamic variables, loop current, percent of range,
                                         // device status
    bool json = false;
    std::string language = "en";
    bool names = false;  // --names: variables by name alone
};

CLI::App* addReadCommand(CLI::App& app, ReadOptions& options);

// Reads the names that are valid with the fewest read transactions that carry
// them (an invalid one is skipped and named) and prints value (in its display
// format), unit and entry text.
void readCommand(const refhost::Component& component, const ReadOptions& options, std::ostream& out);

CLI::App* addScanCommand(CLI::App& app, ScanOptions& options);

// Polls the addresses with command 0 and lists the devices that answer, with their tags, each as soon as
// it is found; with `progress` (standard error on a terminal) a line says which address is polled.
void scanCommand(const refhost::Component& component, const ScanOptions& options, std::ostream& out,
                 std::ostream* progress = nullptr, const refhost::Clock& clock = refhost::steadyClock());

// The dynamic variables, loop current, percent of range and device status, as commands 3 and 2 carry them.
std::vector<std::string> defaultNames(const refhost::CommandCodec& codec);

}  // namespace ddhost
