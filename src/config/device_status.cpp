/*
 * Gathers a handheld-style summary of one device: identity, measurement, range, mode, access and
 * the status bits that are set. The first refresh connects and, through plan, builds three
 * transaction lists once, from the names the description knows and the device's plain reads carry.
 * Every refresh then runs the measurement list, runs the configuration list when a rule picks it,
 * runs the transmitter-status list when the device status asks for it, and ORs each reply's device
 * status into seenStatus_. asJson, rows and setBits exchange nothing: they render the session
 * values and seenStatus_ as the last refresh left them.
 */
#include "config/device_status.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "access/access_codes.hpp"
#include "hart/bytes.hpp"
#include "refhost/display.hpp"
#include "refhost/read_plan.hpp"
#include "refhost/relations.hpp"
#include "refhost/texts.hpp"
#include "refhost/value_json.hpp"

namespace refhost {

namespace {

using json = nlohmann::ordered_json;

// What the screen shows, by this description's names, in the order shown.
constexpr std::string_view tagVariable = "tag";
constexpr std::array<std::string_view, 4> measuredVariables{"manu_meas_value_main", "manu_meas_value_temperature",
                                                            "meas_analog_value", "meas_percent_range"};
constexpr std::array<std::string_view, 2> rangeVariables{"meas_lower_range_value", "meas_upper_range_value"};
constexpr std::string_view modeVariable = "manu_mode";
constexpr std::string_view deviceStatusVariable = "device_status";

// Masks tested against seenStatus_, the OR of the status byte of every reply in one refresh.
constexpr std::uint8_t configurationChangedBit = 0x40;
constexpr std::uint8_t coldStartBit = 0x20;
constexpr std::uint8_t moreStatusBit = 0x10;  // command 48 has something to say
// A refresh reads the configuration again after this many: another host may change it while
// "configuration changed" is already set, so the bit cannot tell.
constexpr int configurationEvery = 10;

}  // namespace

// formatter_ is built from the member language_, not from the moved-from parameter. This works
// only because language_ is declared before formatter_ in the class; reordering those members
// would hand the formatter a moved-from string.
DeviceStatus::DeviceStatus(Session& session, DeviceSession& device, std::string language, std::string url, int address)
    : session_(session),
      device_(device),
      language_(std::move(language)),
      url_(std::move(url)),
      address_(address),
      formatter_(session, language_) {
    device_.setFetchFailure(DeviceSession::FetchFailure::leaveUnread);
}

// seenStatus_ starts at zero so it holds only this refresh's bits. connected_ is set after
// connect, the first status and plan all succeed, so an exception in any of them makes the next
// refresh start the connection again.
void DeviceStatus::refresh() {
    seenStatus_ = 0;
    if (!connected_) {
        device_.connect();
        seenStatus_ = deviceStatus();
        plan();
        connected_ = true;
    }
    read(measurementPlan_);
    // Only a rising edge counts: last refresh 0x00 and now 0x40 reads the configuration, but a
    // following refresh with 0x40 again does not. refreshes_ % 10 == 0 picks refreshes 0, 10 and
    // 20, so the first refresh always reads the configuration, and so does any refresh with the
    // cold start bit set.
    const bool changed = (seenStatus_ & configurationChangedBit) != 0 && (lastStatus_ & configurationChangedBit) == 0;
    if (refreshes_ % configurationEvery == 0 || changed || (seenStatus_ & coldStartBit) != 0) {
        read(configurationPlan_);
    }
    // asJson and setBits show transmitter status only when this flag is set. An empty plan means
    // no plain read carries those variables, so they are never read.
    moreStatusRead_ = (seenStatus_ & moreStatusBit) != 0 && !moreStatusPlan_.empty();
    if (moreStatusRead_) {
        read(moreStatusPlan_);
    }
    // Reached only when every read succeeded, so read() turns true only after one full refresh,
    // and a failed refresh never becomes the reference for the next edge test.
    lastStatus_ = seenStatus_;
    ++refreshes_;
}

// Labels appear for every shown name, but values and units only for names the device gave, and
// units only when the formatter returns a non-empty one.
json DeviceStatus::asJson() {
    const auto& identity = device_.identity();
    json values = json::object();
    json units = json::object();
    json labels = json::object();
    for (const auto& name : shownNames()) {
        labels[name] = label(name);
        if (!device_.gave(name)) {
            continue;
        }
        values[name] = valueJson(session_.variable(name).value);
        if (const auto unit = formatter_.unit(name); !unit.empty()) {
            units[name] = unit;
        }
    }
    json status = json::object();
    // Every severity gets a key, with an empty array when none of its bits is set.
    for (const auto severity : severities) {
        status[std::string(severityKey(severity))] = json::array();
    }
    for (const auto& bit : setBits()) {
        status[std::string(severityKey(bit.severity))].push_back(
            {{"variable", bit.variable}, {"bit", bit.mask}, {"text", bit.text}});
    }
    // Stays null unless this refresh read the transmitter status, so a value left from an earlier
    // refresh is not shown as current.
    json transmitterStatus = nullptr;
    if (moreStatusRead_) {
        transmitterStatus = json::object();
        for (const auto& name : moreStatusNames_) {
            transmitterStatus[name] = valueJson(session_.variable(name).value);
        }
    }
    const std::string tag(tagVariable);
    return {{"format", 1},
            {"device", url_},
            {"address", address_},
            {"tag", device_.gave(tag) ? json(text(tag)) : json(nullptr)},
            {"manufacturer_id", identity.manufacturerId},
            {"manufacturer", entryOrHex("manufacturer_id", identity.manufacturerId)},
            {"device_type", identity.deviceType},
            {"model", entryOrHex("device_type", identity.deviceType)},
            {"device_id", identity.deviceId},
            {"device_id_text", formatter_.shown("device_id", Variant(identity.deviceId)).value},
            {"matches", device_.isDescribedDevice()},
            {"values", values},
            {"units", units},
            {"labels", labels},
            {"operating_mode", modeText()},
            {"access", accessKey(access())},
            {"configuration_changed", (seenStatus_ & configurationChangedBit) != 0},
            {"device_status", seenStatus_},
            {"transmitter_status", transmitterStatus},
            {"status", status},
            {"transactions", device_.counts().transactions}};
}

std::vector<DeviceStatus::Row> DeviceStatus::rows() {
    const auto& identity = device_.identity();
    const std::string tag(tagVariable);
    std::vector<Row> rows;
    // The tag is placed first by hand, with "not read" when absent, so the loop below skips it to
    // avoid a second row.
    rows.push_back({label(tag), device_.gave(tag) ? text(tag) : "not read"});
    rows.push_back({label("manufacturer_id"), entryOrHex("manufacturer_id", identity.manufacturerId)});
    rows.push_back({label("device_type"), entryOrHex("device_type", identity.deviceType)});
    rows.push_back({label("device_id"), formatter_.shown("device_id", Variant(identity.deviceId)).value});
    for (const auto& name : shownNames()) {
        if (name != tagVariable) {
            rows.push_back({label(name), shownValue(name)});
        }
    }
    rows.push_back({"Configuration", accessText(access())});
    rows.push_back({"Configuration changed", (seenStatus_ & configurationChangedBit) != 0 ? "yes" : "no"});
    return rows;
}

std::vector<SetStatusBit> DeviceStatus::setBits() {
    // The device status bits of every reply of the refresh, not only of the last one.
    std::vector<StatusValue> values{{std::string(deviceStatusVariable), seenStatus_}};
    // Transmitter status bytes are added only when read this refresh, given by the device and
    // numeric; the cast keeps the low eight bits.
    if (moreStatusRead_) {
        for (const auto& name : moreStatusNames_) {
            if (const auto value = session_.variable(name).value.number(); value && device_.gave(name)) {
                values.push_back({name, static_cast<std::uint8_t>(*value)});
            }
        }
    }
    return setStatusBits(session_, values, language_);
}

bool DeviceStatus::described(const std::string& name) const {
    // Only variables count; a name the description uses for another kind of item is treated as
    // undescribed.
    return session_.model.items().find(name, host::kindVariable) != nullptr;
}

// The variables carried by the reads the device understands, of those asked for, with their units.
std::set<std::string> DeviceStatus::readable(const std::vector<std::string>& names) const {
    std::set<std::string> carried;
    // merge moves over the nodes not yet present and leaves any duplicates in the temporary set,
    // which is then discarded.
    for (const auto* read : device_.plainReads()) {
        carried.merge(carriedVariables(*read));
    }
    std::set<std::string> wanted;
    const auto& units = formatter_.unitVariables();
    for (const auto& name : names) {
        if (carried.contains(name)) {
            wanted.insert(name);
            // A unit variable is added only when some read carries it too, so a value whose unit
            // no read carries is still read, and shown without its unit.
            if (const auto unit = units.find(name); unit != units.end() && carried.contains(unit->second)) {
                wanted.insert(unit->second);
            }
        }
    }
    return wanted;
}

void DeviceStatus::plan() {
    // device_status leads the measurement list, so every refresh brings at least one fresh status
    // byte. moreStatusNames_ excludes device_status because it is already read with the
    // measurement.
    std::vector<std::string> measured{std::string(deviceStatusVariable)};
    std::vector<std::string> configuration;
    for (const auto name : measuredVariables) {
        measured.emplace_back(name);
    }
    configuration.reserve(rangeVariables.size() + 3);
    for (const auto name : rangeVariables) {
        configuration.emplace_back(name);
    }
    configuration.emplace_back(tagVariable);
    configuration.emplace_back(modeVariable);
    configuration.emplace_back(core::accessCodeVariable);
    for (const auto name : statusVariables()) {
        if (name != deviceStatusVariable && described(std::string(name))) {
            moreStatusNames_.emplace_back(name);
        }
    }
    std::erase_if(measured, [&](const auto& name) { return !described(name); });
    std::erase_if(configuration, [&](const auto& name) { return !described(name); });
    // Each list goes to readPlan as the set readable returns, so names that no plain read carries
    // are never planned or read.
    measurementPlan_ = device_.readPlan(readable(measured));
    configurationPlan_ = device_.readPlan(readable(configuration));
    moreStatusPlan_ = device_.readPlan(readable(moreStatusNames_));
}

// Gives the order that rows and asJson show: tag, measurement, range, mode. device_status and the
// access code are read but not listed.
std::vector<std::string> DeviceStatus::shownNames() const {
    std::vector<std::string> names{std::string(tagVariable)};
    for (const auto name : measuredVariables) {
        names.emplace_back(name);
    }
    for (const auto name : rangeVariables) {
        names.emplace_back(name);
    }
    names.emplace_back(modeVariable);
    std::erase_if(names, [&](const auto& name) { return !described(name); });
    return names;
}

// Exchanges the plan's transactions one by one: a bit reported once (a cold start) is kept for the screen.
void DeviceStatus::read(const std::vector<const DescribedTransaction*>& plan) {
    for (const auto* transaction : plan) {
        // For example, replies carrying 0x20 and then 0x40 leave seenStatus_ at 0x60.
        device_.read({transaction});
        seenStatus_ |= deviceStatus();
    }
}

// The device status of the last exchange.
std::uint8_t DeviceStatus::deviceStatus() const {
    // A value that is no number counts as 0, that is, no bit set.
    return static_cast<std::uint8_t>(session_.variable(std::string(deviceStatusVariable)).value.number().value_or(0));
}

std::string DeviceStatus::label(const std::string& name) const {
    // Falls back to the variable name when the formatter returns no label.
    const auto text = formatter_.label(name);
    return text.empty() ? name : text;
}

std::string DeviceStatus::text(const std::string& name) const {
    const auto& value = session_.variable(name).value;
    // Strings are shown as held; any other value goes through valueText.
    return value.holds<std::string>() ? value.get<std::string>() : valueText(value);
}

std::string DeviceStatus::entryOrHex(const std::string& name, std::int32_t value) {
    const auto entry = entryText(*session_.describeVariable(name), Variant(value), language_);
    // Uses the description's entry text for the value, or else the value as hart::hexNumber at
    // width 2, for example a manufacturer the description does not list.
    return entry.empty() ? hart::hexNumber(static_cast<std::uint32_t>(value), 2) : entry;
}

// The value in its display format with its unit, or its entry text; why not, when the device did not give it.
std::string DeviceStatus::shownValue(const std::string& name) {
    if (!device_.gave(name)) {
        const auto why = device_.notGiven().find(name);
        // The reason from notGiven is appended when the device session recorded one for this name.
        return why == device_.notGiven().end() ? "not read" : "not read: " + why->second;
    }
    return formatter_.shown(name, session_.variable(name).value).words();
}

json DeviceStatus::modeText() {
    const std::string mode(modeVariable);
    // Returns JSON null rather than text when the mode is undescribed or unread.
    if (!described(mode) || !device_.gave(mode)) {
        return nullptr;
    }
    return entryText(*session_.describeVariable(mode), session_.variable(mode).value, language_);
}

DeviceStatus::Access DeviceStatus::access() const {
    const std::string name(core::accessCodeVariable);
    // Only the unlock code opens and the lock code locks; any other number, or a value that is no
    // number, counts as closed.
    if (!described(name) || !device_.gave(name)) {
        return Access::notRead;
    }
    const auto code = session_.variable(name).value.number();
    const auto codes = core::accessCodes();
    if (code && *code == codes.unlock) {
        return Access::open;
    }
    return code && *code == codes.lock ? Access::locked : Access::closed;
}

std::string DeviceStatus::accessKey(Access access) {
    switch (access) {
        case Access::open:
            return "open";
        case Access::closed:
            return "closed";
        case Access::locked:
            return "locked";
        case Access::notRead:
            // notRead breaks out of the switch, so the return after it also covers any value
            // outside the enumeration.
            break;
    }
    return "not_read";
}

std::string DeviceStatus::accessText(Access access) {
    switch (access) {
        case Access::open:
            return "open";
        case Access::closed:
            return "closed: the access code has not been entered";
        case Access::locked:
            return "locked at the device";
        case Access::notRead:
            // Same fall-through as accessKey: the return after the switch answers notRead and any
            // other value.
            break;
    }
    return "not read";
}

}  // namespace refhost
