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
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "device/device_session.hpp"
#include "refhost/clock.hpp"
#include "refhost/component.hpp"
#include "refhost/display.hpp"
#include "refhost/session.hpp"

namespace ddhost {

struct LinkOptions {
    std::string device = "sim";
    bool deviceGiven = false;  // --device was on the command line: not the built-in simulator by default
    int timeoutMs = 1000;
    int retries = 3;
    bool trace = false;       // every frame on standard error
    std::string pskIdentity;  // a secured device (hart-ips://): the key's identity and the file that holds it
    std::string pskFile;
};

// The link a command talks through: the device opened, and with --trace
// every frame written to `trace`, the access code masked. Without --device it
// first says on `trace` that the device is the built-in simulated transmitter.
// A stop asked for (refhost/interruption.hpp) ends the operation before its
// next exchange.
class Link {
public:
    Link(const LinkOptions& options, const refhost::Component& component, refhost::Session& session,
         std::ostream& trace);
    [[nodiscard]] devicelink::Transport& transport() { return *interruptible_; }
    [[nodiscard]] const std::string& url() const { return url_; }

private:
    std::string url_;
    std::unique_ptr<devicelink::Transport> opened_;
    std::unique_ptr<devicelink::Transport> traced_;
    std::unique_ptr<devicelink::Transport> interruptible_;
};

// A device a command talks to: the link opened (see Link) and a session with
// the device at the polling address, with the link options' timeout and retries.
class OpenedDevice {
public:
    OpenedDevice(const LinkOptions& options, int address, const refhost::Component& component,
                 refhost::Session& session, std::ostream& trace, refhost::Clock clock = refhost::steadyClock());
    [[nodiscard]] refhost::DeviceSession& device() { return device_; }
    [[nodiscard]] const std::string& url() const { return link_.url(); }

private:
    Link link_;
    refhost::DeviceSession device_;
};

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
refhost::RetryPolicy retryPolicy(const LinkOptions& options);
// --lang en|fr|de|kt: the language of labels, units and entry texts.
void addLanguageOption(CLI::App& command, std::string& language);
// Every item registered and described, so that the device's values have variables to arrive in.
void prepare(refhost::Session& session);
// A method's wait, in real time.
void waitSeconds(std::int32_t seconds);
// Notices of the methods' link to the device, as "ddhost: ..." lines on `out`.
std::function<void(const std::string&)> noticesTo(std::ostream& out);
// A value in JSON: numbers as numbers (a float with the digits it holds), texts as texts, none as null.
nlohmann::ordered_json valueJson(const refhost::Variant& value);
// How a listing names a variable: "Label (name)", or with --names the name alone.
std::string shownName(const refhost::ValueFormatter& formatter, const std::string& name, bool namesOnly);
// --names: variables by name alone.
void addNamesOption(CLI::App& command, bool& namesOnly);
// valueJson as output shows it: a secret variable's value masked.
nlohmann::ordered_json shownJson(const std::string& name, const refhost::Variant& value);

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
