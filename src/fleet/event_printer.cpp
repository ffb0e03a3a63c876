/*
 * Implements FleetEvents for a terminal. Each event first updates the device's record in devices_,
 * keyed by DeviceKey, and then writes either one JSON object or one padded text line, flushed at
 * once. Records accumulate until printSummary, which groups them by gateway. Labels and value
 * formats for text lines come from a ValueFormatter over a session the printer prepares itself.
 */
#include "fleet/event_printer.hpp"

#include <array>
#include <ctime>
#include <nlohmann/json.hpp>
#include <ostream>

#include "connect/opened_device.hpp"

namespace fleet {

namespace {

using json = nlohmann::ordered_json;

json alarmJson(const Alarm& alarm) {
    // The alarm's mask is written under "bit", and the severity by its key rather than its title.
    return {{"severity", std::string(refhost::severityKey(alarm.severity))},
            {"variable", alarm.variable},
            {"bit", alarm.mask},
            {"text", alarm.text}};
}

// The labels and display formats come from a session of the printer's own.
refhost::Session& prepared(refhost::Session& session) {
    // Runs inside the member initializer list, so session_ is prepared before formatter_ is built
    // from it; this relies on session_ being declared before formatter_.
    devicelink::prepare(session);
    return session;
}

}  // namespace

std::string utcText(Time time) {
    const auto seconds = std::chrono::system_clock::to_time_t(time);
    constexpr int perSecond = 1000;
    // Only the part below one second; the whole seconds come from to_time_t.
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count() % perSecond;
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    std::array<char, 32> text{};
    std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%S", &parts);
    // Adding 1000 and dropping the first digit pads to three digits: 7 ms gives "1007", then
    // "007", so the text ends ".007Z".
    return std::string(text.data()) + "." + std::to_string(perSecond + milliseconds).substr(1) + "Z";
}

EventPrinter::EventPrinter(std::ostream& out, const refhost::Component& component, const std::string& language,
                           bool json)
    : out_(out), json_(json), session_(component), formatter_(prepared(session_), language) {}

std::string EventPrinter::named(const DeviceKey& device) const {
    const auto known = devices_.find(device);
    // find, unlike operator[], adds no record; a known device with an empty tag still gets the
    // trailing space.
    return keyText(device) + (known == devices_.end() ? "" : " " + known->second.seen.tag);
}

void EventPrinter::line(Time time, const std::string& what, const std::string& text) {
    constexpr std::size_t column = 10;
    // The label is padded to column 10 with at least one space: "seen" gets six spaces, and a
    // label of nine or more characters gets one.
    out_ << utcText(time) << "  " << what << std::string(column - std::min(column - 1, what.size()), ' ') << text
         << std::endl;
}

void EventPrinter::deviceSeen(const DeviceSeen& device, Time time) {
    // The record is updated before printing, so named shows the tag just reported.
    auto& known = devices_[device.key];
    known.seen = device;
    known.lastSeen = time;
    known.silent = false;
    if (json_) {
        out_ << json{{"event", "deviceSeen"},
                     {"time", utcText(time)},
                     {"key", keyText(device.key)},
                     {"tag", device.tag},
                     {"gateway", device.gateway},
                     {"address", device.pollingAddress},
                     {"manufacturer", device.manufacturer},
                     {"device_type", device.deviceType}}
                    .dump()
             << std::endl;
        return;
    }
    line(time, "seen",
         named(device.key) + "  " + device.gateway + " address " + std::to_string(device.pollingAddress) + "  " +
             device.manufacturer + " " + device.deviceType);
}

void EventPrinter::deviceSilent(const DeviceKey& device, Time time) {
    // operator[] makes a record even for a device never reported as seen.
    devices_[device].silent = true;
    if (json_) {
        out_ << json{{"event", "deviceSilent"}, {"time", utcText(time)}, {"key", keyText(device)}}.dump() << std::endl;
        return;
    }
    line(time, "silent", named(device) + "  no answer; tried again with back-off");
}

void EventPrinter::configurationUploaded(const DeviceKey& device, const std::string& tag,
                                         const std::string& datasetText, Time time) {
    // The new tag is stored first, so the text line's name already carries it.
    auto& known = devices_[device];
    known.lastUpload = time;
    known.seen.tag = tag;
    const auto dataset = json::parse(datasetText);
    if (json_) {
        out_ << json{{"event", "configurationUploaded"},
                     {"time", utcText(time)},
                     {"key", keyText(device)},
                     {"tag", tag},
                     {"dataset", dataset}}
                    .dump()
             << std::endl;
        return;
    }
    // The text line counts the entries of the dataset's "values"; at throws when that member is
    // missing.
    line(time, "uploaded",
         named(device) + "  configuration of " + std::to_string(dataset.at("values").size()) + " variables");
}

void EventPrinter::alarmLine(const DeviceKey& device, const Alarm& alarm, Time time, bool raised) {
    if (json_) {
        out_ << json{{"event", raised ? "alarmRaised" : "alarmCleared"},
                     {"time", utcText(time)},
                     {"key", keyText(device)},
                     {"alarm", alarmJson(alarm)}}
                    .dump()
             << std::endl;
        return;
    }
    // Text lines show the severity's title, while JSON shows its key.
    line(time, raised ? "alarm" : "cleared",
         named(device) + "  " + std::string(refhost::severityTitle(alarm.severity)) + ": " + alarm.text);
}

void EventPrinter::alarmRaised(const DeviceKey& device, const Alarm& alarm, Time time) {
    // The set compares every member of Alarm. Raising an identical alarm twice keeps one entry,
    // and clearing one not held leaves the set unchanged but still prints a line.
    devices_[device].alarms.insert(alarm);
    alarmLine(device, alarm, time, true);
}

void EventPrinter::alarmCleared(const DeviceKey& device, const Alarm& alarm, Time time) {
    devices_[device].alarms.erase(alarm);
    alarmLine(device, alarm, time, false);
}

void EventPrinter::valuesRead(const DeviceKey& device, const std::vector<Reading>& readings, Time time) {
    auto& known = devices_[device];
    known.lastSeen = time;
    known.silent = false;
    if (json_) {
        // Keyed by variable name, so a variable read twice keeps its last value and unit.
        json values = json::object();
        json units = json::object();
        for (const auto& reading : readings) {
            values[reading.variable] = reading.value;
            units[reading.variable] = reading.unit;
        }
        out_ << json{{"event", "valuesRead"},
                     {"time", utcText(time)},
                     {"key", keyText(device)},
                     {"values", values},
                     {"units", units}}
                    .dump()
             << std::endl;
        return;
    }
    std::string text = named(device);
    for (const auto& reading : readings) {
        // Each reading is shown with the formatter's label and display format, followed by its
        // unit when it has one.
        const auto shown = formatter_.shown(reading.variable, refhost::Variant(reading.value));
        text += "  " + formatter_.labelled(reading.variable) + " " + shown.value +
                (reading.unit.empty() ? "" : " " + reading.unit);
    }
    line(time, "values", text);
}

void EventPrinter::printSummary() {
    // Both maps are ordered, so gateways come out sorted by name and each gateway's devices in
    // DeviceKey order. The pointers stay valid because devices_ is not changed here.
    std::map<std::string, std::vector<const Known*>> byGateway;
    for (const auto& [key, known] : devices_) {
        byGateway[known.seen.gateway].push_back(&known);
    }
    if (json_) {
        json gateways = json::array();
        for (const auto& [gateway, devices] : byGateway) {
            json listed = json::array();
            for (const auto* known : devices) {
                json alarms = json::array();
                for (const auto& alarm : known->alarms) {
                    alarms.push_back(alarmJson(alarm));
                }
                // A device with no upload gets null for last_upload.
                listed.push_back({{"key", keyText(known->seen.key)},
                                  {"tag", known->seen.tag},
                                  {"address", known->seen.pollingAddress},
                                  {"answering", !known->silent},
                                  {"last_seen", utcText(known->lastSeen)},
                                  {"alarms", alarms},
                                  {"last_upload", known->lastUpload ? json(utcText(*known->lastUpload)) : json()}});
            }
            gateways.push_back({{"gateway", gateway}, {"devices", listed}});
        }
        out_ << json{{"event", "summary"}, {"gateways", gateways}}.dump() << std::endl;
        return;
    }
    out_ << "summary: " << devices_.size() << (devices_.size() == 1 ? " device" : " devices") << "\n";
    for (const auto& [gateway, devices] : byGateway) {
        out_ << "  " << gateway << ": " << devices.size() << (devices.size() == 1 ? " device" : " devices") << "\n";
        for (const auto* known : devices) {
            out_ << "    address " << known->seen.pollingAddress << "  " << keyText(known->seen.key) << "  "
                 << known->seen.tag << "  " << (known->silent ? "silent since " : "last seen ")
                 << utcText(known->lastSeen) << "  configuration "
                 << (known->lastUpload ? "uploaded " + utcText(*known->lastUpload) : std::string("not uploaded"))
                 << "\n";
            for (const auto& alarm : known->alarms) {
                out_ << "      " << refhost::severityTitle(alarm.severity) << ": " << alarm.text << "\n";
            }
        }
    }
    // Text lines here end in "\n" rather than std::endl, so one flush at the end sends them all.
    out_ << std::flush;
}

}  // namespace fleet
