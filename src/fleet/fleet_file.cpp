/*
 * Reads a fleet file into a FleetPlan: a JSON object with "format", an optional "poll" and a list
 * of "gateways". Anything it does not know is refused. Every fault goes through Faults, which
 * throws a BadInput naming the file and where in it the fault lies, so reading stops at the first
 * fault. gatewayFrom builds each Gateway, addAddresses expands its address list, and fleetFrom
 * checks the document and keeps gateway names unique.
 */
#include "fleet/fleet_file.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>

#include "connect/device_url.hpp"
#include "refhost/bad_input.hpp"
#include "refhost/json_file.hpp"

namespace fleet {

namespace {

using json = nlohmann::json;

constexpr int highestAddress = 63;
// Used when a gateway has no "addresses": polling addresses 0 to 15.
constexpr std::uint8_t defaultAddresses = 16;

// Builds the message of a fault: the file, where in it, and what is wrong.
class Faults {
public:
    explicit Faults(std::string source) : source_(std::move(source)) {}
    // Every call ends the read by throwing, so callers can go on as if the check had passed.
    [[noreturn]] void fail(const std::string& where, const std::string& why) const {
        throw refhost::BadInput("fleet file " + source_ + ": " + where + ": " + why);
    }

private:
    std::string source_;
};

void refuseUnknownKeys(const json& object, const std::set<std::string>& known, const Faults& faults,
                       const std::string& where) {
    // The known names are listed in the set's sorted order, joined by commas.
    for (const auto& [key, value] : object.items()) {
        if (!known.contains(key)) {
            std::string names;
            for (const auto& name : known) {
                names += (names.empty() ? "" : ", ") + name;
            }
            faults.fail(where, "unknown field " + refhost::quotedText(key) + " (known: " + names + ")");
        }
    }
}

std::string text(const json& object, const char* key, const Faults& faults, const std::string& where) {
    // Every caller checks first that the key is present, so at() finds it.
    const auto& value = object.at(key);
    if (!value.is_string() || value.get<std::string>().empty()) {
        faults.fail(where, std::string("\"") + key + "\" must be a text that is not empty, not " + value.dump());
    }
    return value.get<std::string>();
}

int wholeNumber(const json& value, int lowest, int highest, const Faults& faults, const std::string& where,
                const std::string& field) {
    // The bounds are checked on the 64-bit value before narrowing to int, so a huge number is
    // refused rather than wrapped.
    if (!value.is_number_integer() || value.get<std::int64_t>() < lowest || value.get<std::int64_t>() > highest) {
        faults.fail(where, "\"" + field + "\" must be a whole number from " + std::to_string(lowest) + " to " +
                               std::to_string(highest) + ", not " + value.dump());
    }
    return value.get<int>();
}

std::chrono::milliseconds seconds(const json& poll, const char* key, std::chrono::milliseconds fallback,
                                  const Faults& faults) {
    if (!poll.contains(key)) {
        // An absent key keeps the fallback, which is the plan's own default.
        return fallback;
    }
    const auto& value = poll.at(key);
    constexpr double longest = 86400;
    constexpr double shortest = 0.1;
    if (!value.is_number() || !std::isfinite(value.get<double>()) || value.get<double>() < shortest ||
        value.get<double>() > longest) {
        faults.fail("\"poll\"", std::string("\"") + key + "\" must be seconds from 0.1 to 86400, not " + value.dump());
    }
    // Rounded to whole milliseconds: 2.5 gives 2500 ms, and 0.1 gives 100 ms.
    return std::chrono::milliseconds(std::llround(value.get<double>() * 1000));
}

// One entry of "addresses": a polling address, or a text "FIRST-LAST".
void addAddresses(const json& entry, std::vector<std::uint8_t>& addresses, const Faults& faults,
                  const std::string& where) {
    const auto fault = [&] {
        faults.fail(where, "\"addresses\" holds " + entry.dump() +
                               ", which is no polling address (0 to 63) nor a range such as \"0-15\"");
    };
    int first = 0;
    int last = 0;
    if (entry.is_number_integer()) {
        if (entry.get<std::int64_t>() < 0 || entry.get<std::int64_t>() > highestAddress) {
            fault();
        }
        first = last = entry.get<int>();
    } else if (entry.is_string()) {
        const auto range = entry.get<std::string>();
        std::size_t used = 0;
        const auto dash = range.find('-');
        // "4-7" passes: the dash is at 1, stoi reads one character on each side, and the character
        // after the dash is a digit. "-3", "5" and "4-7x" are refused.
        try {
            first = std::stoi(range.substr(0, dash), &used);
            if (used != dash || dash == 0 || dash == std::string::npos) {
                fault();
            }
            last = std::stoi(range.substr(dash + 1), &used);
            // stoi skips leading spaces and accepts a sign, so the digit tests here and below
            // refuse texts such as "4-+7" or " 4-7".
            if (used != range.size() - dash - 1 || std::isdigit(static_cast<unsigned char>(range[dash + 1])) == 0) {
                fault();
            }
        } catch (const std::logic_error&) {
            fault();
        }
        // first cannot be negative, since the text starts with a digit; a reversed range such as
        // "7-4" is refused.
        if (std::isdigit(static_cast<unsigned char>(range.front())) == 0 || first > last || last > highestAddress) {
            fault();
        }
    } else {
        fault();
    }
    // Addresses are appended in the order written, and a range adds its addresses from first to
    // last.
    for (int address = first; address <= last; ++address) {
        // Duplicates are refused across entries too: [3, "0-5"] names address 3 twice.
        if (std::find(addresses.begin(), addresses.end(), address) != addresses.end()) {
            faults.fail(where, "\"addresses\" names address " + std::to_string(address) + " twice");
        }
        addresses.push_back(static_cast<std::uint8_t>(address));
    }
}

Gateway gatewayFrom(const json& entry, std::size_t index, const Faults& faults) {
    // Faults name the gateway by its 1-based position until its name is known to be a text.
    auto where = "gateway " + std::to_string(index + 1);
    if (!entry.is_object()) {
        faults.fail(where, R"(must be an object with "name" and "device", not )" + entry.dump());
    }
    // The name replaces the position in messages as soon as it is a text, before text() checks
    // that it is not empty.
    if (entry.contains("name") && entry["name"].is_string()) {
        where = "gateway " + refhost::quotedText(entry["name"].get<std::string>());
    }
    refuseUnknownKeys(entry, {"name", "device", "addresses", "timeout_ms", "retries", "psk_identity", "psk_file"},
                      faults, where);
    for (const char* required : {"name", "device"}) {
        if (!entry.contains(required)) {
            faults.fail(where, std::string("\"") + required + "\" is missing");
        }
    }
    Gateway gateway;
    gateway.name = text(entry, "name", faults, where);
    gateway.link.device = text(entry, "device", faults, where);
    gateway.link.deviceGiven = true;
    try {
        // Parsed only to check the URL; the result is discarded.
        static_cast<void>(devicelink::parseDeviceUrl(gateway.link.device));
    } catch (const refhost::BadInput& error) {
        faults.fail(where, std::string("\"device\": ") + error.what());
    }
    constexpr int longestTimeout = 60000;
    constexpr int mostTries = 10;
    if (entry.contains("timeout_ms")) {
        gateway.link.timeoutMs = wholeNumber(entry["timeout_ms"], 1, longestTimeout, faults, where, "timeout_ms");
        // The Given flags record that the file set the value.
        gateway.timeoutGiven = true;
    }
    if (entry.contains("retries")) {
        gateway.link.retries = wholeNumber(entry["retries"], 1, mostTries, faults, where, "retries");
        gateway.retriesGiven = true;
    }
    if (entry.contains("psk_identity") != entry.contains("psk_file")) {
        faults.fail(where, R"("psk_identity" and "psk_file" go together)");
    }
    if (entry.contains("psk_identity")) {
        gateway.link.pskIdentity = text(entry, "psk_identity", faults, where);
        gateway.link.pskFile = text(entry, "psk_file", faults, where);
    }
    // An absent list means addresses 0 to 15; a list that is present must not be empty.
    if (!entry.contains("addresses")) {
        for (std::uint8_t address = 0; address < defaultAddresses; ++address) {
            gateway.addresses.push_back(address);
        }
    } else if (!entry["addresses"].is_array() || entry["addresses"].empty()) {
        faults.fail(where, R"("addresses" must be a list of polling addresses and ranges, such as [0, "4-7"])");
    } else {
        for (const auto& item : entry["addresses"]) {
            addAddresses(item, gateway.addresses, faults, where);
        }
    }
    return gateway;
}

}  // namespace

FleetPlan fleetFrom(const json& document, const std::string& source) {
    const Faults faults(source);
    if (!document.is_object()) {
        faults.fail("the document", R"(must be an object with "format" and "gateways")");
    }
    refuseUnknownKeys(document, {"format", "poll", "gateways"}, faults, "the document");
    if (!document.contains("format") || document["format"] != 1) {
        faults.fail("\"format\"", "must be 1, not " + (document.contains("format") ? document["format"].dump()
                                                                                   : std::string("missing")));
    }
    FleetPlan plan;
    if (document.contains("poll")) {
        const auto& poll = document["poll"];
        if (!poll.is_object()) {
            faults.fail("\"poll\"", "must be an object, not " + poll.dump());
        }
        refuseUnknownKeys(poll, {"status_seconds", "configuration_seconds"}, faults, "\"poll\"");
        plan.poll.status = seconds(poll, "status_seconds", plan.poll.status, faults);
        plan.poll.configuration = seconds(poll, "configuration_seconds", plan.poll.configuration, faults);
    }
    // At least one gateway is required; gateways are checked in order, so the first faulty one
    // ends the read.
    if (!document.contains("gateways") || !document["gateways"].is_array() || document["gateways"].empty()) {
        faults.fail("\"gateways\"", "must be a list of at least one gateway");
    }
    std::set<std::string> names;
    for (std::size_t index = 0; index < document["gateways"].size(); ++index) {
        auto gateway = gatewayFrom(document["gateways"][index], index, faults);
        // Names must be unique; the later gateway with a taken name is reported by its position.
        if (!names.insert(gateway.name).second) {
            faults.fail("gateway " + std::to_string(index + 1),
                        "the name " + refhost::quotedText(gateway.name) + " is taken by an earlier gateway");
        }
        plan.gateways.push_back(std::move(gateway));
    }
    return plan;
}

FleetPlan readFleet(const std::string& path) {
    json document;
    try {
        document = refhost::readJsonFile(path);
    } catch (const refhost::BadInput& error) {
        // Faults from reading the file itself get a "fleet file" prefix; faults in its contents
        // already name the path through Faults.
        throw refhost::BadInput(std::string("fleet file: ") + error.what());
    }
    return fleetFrom(document, path);
}

}  // namespace fleet
