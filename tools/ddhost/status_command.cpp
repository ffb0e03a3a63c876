#include "tools/ddhost/status_command.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <set>
#include <string_view>
#include <vector>

#include "access/access_codes.hpp"
#include "connect/device_url.hpp"
#include "device/device_session.hpp"
#include "hart/bytes.hpp"
#include "refhost/display.hpp"
#include "refhost/interruption.hpp"
#include "refhost/read_plan.hpp"
#include "refhost/relations.hpp"
#include "refhost/status_severity.hpp"
#include "refhost/texts.hpp"

namespace ddhost {

namespace {

using json = nlohmann::ordered_json;

// What the screen shows, by this description's names, in the order shown.
constexpr std::string_view tagVariable = "tag";
constexpr std::array<std::string_view, 4> measuredVariables{"manu_meas_value_main", "manu_meas_value_temperature",
                                                            "meas_analog_value", "meas_percent_range"};
constexpr std::array<std::string_view, 2> rangeVariables{"meas_lower_range_value", "meas_upper_range_value"};
constexpr std::string_view modeVariable = "manu_mode";
constexpr std::string_view deviceStatusVariable = "device_status";

constexpr std::uint8_t configurationChangedBit = 0x40;
constexpr std::uint8_t coldStartBit = 0x20;
constexpr std::uint8_t moreStatusBit = 0x10;  // command 48 has something to say
// A watch reads the configuration again after this many refreshes: another host may change it while
// "configuration changed" is already set, so the bit cannot tell.
constexpr int configurationEvery = 10;

enum class Access : std::uint8_t { notRead, open, closed, locked };

std::string_view accessKey(Access access) {
    switch (access) {
        case Access::open:
            return "open";
        case Access::closed:
            return "closed";
        case Access::locked:
            return "locked";
        case Access::notRead:
            break;
    }
    return "not_read";
}

std::string_view accessText(Access access) {
    switch (access) {
        case Access::open:
            return "open";
        case Access::closed:
            return "closed: the access code has not been entered";
        case Access::locked:
            return "locked at the device";
        case Access::notRead:
            break;
    }
    return "not read";
}

class StatusScreen {
public:
    StatusScreen(const refhost::Component& component, const StatusOptions& options, refhost::Clock clock)
        : options_(options), session_(component), url_(devicelink::parseDeviceUrl(options.link.device).text) {
        prepare(session_);
        link_.emplace(options.link, component, session_, std::cerr);
        device_.emplace(session_, link_->transport(), static_cast<std::uint8_t>(options.address),
                        retryPolicy(options.link), std::move(clock));
        device_->setFetchFailure(refhost::DeviceSession::FetchFailure::leaveUnread);
        formatter_.emplace(session_, options.language);
    }

    // Reads what changed since the last refresh: the measurement and the device status each time, the
    // transmitter status when the device says it has some, the configuration the first time, after a
    // restart or a new change, and every so often.
    void refresh() {
        seenStatus_ = 0;
        if (!connected_) {
            device_->connect();
            seenStatus_ = deviceStatus();
            plan();
            connected_ = true;
        }
        read(measurementPlan_);
        const bool changed =
            (seenStatus_ & configurationChangedBit) != 0 && (lastStatus_ & configurationChangedBit) == 0;
        if (refreshes_ % configurationEvery == 0 || changed || (seenStatus_ & coldStartBit) != 0) {
            read(configurationPlan_);
        }
        moreStatusRead_ = (seenStatus_ & moreStatusBit) != 0 && !moreStatusPlan_.empty();
        if (moreStatusRead_) {
            read(moreStatusPlan_);
        }
        lastStatus_ = seenStatus_;
        ++refreshes_;
    }

    [[nodiscard]] json asJson() {
        const auto& identity = device_->identity();
        json values = json::object();
        json units = json::object();
        json labels = json::object();
        for (const auto& name : shownNames()) {
            labels[name] = label(name);
            if (!device_->gave(name)) {
                continue;
            }
            values[name] = valueJson(session_.variable(name).value);
            if (const auto unit = formatter_->unit(name); !unit.empty()) {
                units[name] = unit;
            }
        }
        json status = json::object();
        for (const auto severity : refhost::severities) {
            status[std::string(refhost::severityKey(severity))] = json::array();
        }
        for (const auto& bit : setBits()) {
            status[std::string(refhost::severityKey(bit.severity))].push_back(
                {{"variable", bit.variable}, {"bit", bit.mask}, {"text", bit.text}});
        }
        json transmitterStatus = nullptr;
        if (moreStatusRead_) {
            transmitterStatus = json::object();
            for (const auto& name : moreStatusNames_) {
                transmitterStatus[name] = valueJson(session_.variable(name).value);
            }
        }
        return {{"format", 1},
                {"device", url_},
                {"address", options_.address},
                {"tag", device_->gave(std::string(tagVariable)) ? json(text(tagVariable)) : json(nullptr)},
                {"manufacturer_id", identity.manufacturerId},
                {"manufacturer", entryOrHex("manufacturer_id", identity.manufacturerId)},
                {"device_type", identity.deviceType},
                {"model", entryOrHex("device_type", identity.deviceType)},
                {"device_id", identity.deviceId},
                {"device_id_text", formatter_->shown("device_id", refhost::Variant(identity.deviceId)).value},
                {"matches", device_->isDescribedDevice()},
                {"values", values},
                {"units", units},
                {"labels", labels},
                {"operating_mode", modeText()},
                {"access", accessKey(access())},
                {"configuration_changed", (seenStatus_ & configurationChangedBit) != 0},
                {"device_status", seenStatus_},
                {"transmitter_status", transmitterStatus},
                {"status", status},
                {"transactions", device_->counts().transactions}};
    }

    void print(std::ostream& out) {
        const auto& identity = device_->identity();
        std::vector<std::pair<std::string, std::string>> rows;
        rows.emplace_back(label(std::string(tagVariable)),
                          device_->gave(std::string(tagVariable)) ? text(tagVariable) : "not read");
        rows.emplace_back(label("manufacturer_id"), entryOrHex("manufacturer_id", identity.manufacturerId));
        rows.emplace_back(label("device_type"), entryOrHex("device_type", identity.deviceType));
        rows.emplace_back(label("device_id"),
                          formatter_->shown("device_id", refhost::Variant(identity.deviceId)).value);
        for (const auto& name : shownNames()) {
            if (name == tagVariable) {
                continue;
            }
            rows.emplace_back(label(name), shownValue(name));
        }
        rows.emplace_back("Configuration", std::string(accessText(access())));
        rows.emplace_back("Configuration changed", (seenStatus_ & configurationChangedBit) != 0 ? "yes" : "no");
        std::size_t width = 0;
        for (const auto& row : rows) {
            width = std::max(width, row.first.size());
        }
        out << device_->deviceName() << "\n";
        for (const auto& [heading, value] : rows) {
            out << "  " << heading << std::string(width - heading.size() + 2, ' ') << value << "\n";
        }
        const auto bits = setBits();
        if (bits.empty()) {
            out << "Status: no status bit set\n";
            return;
        }
        out << "Status:\n";
        for (const auto severity : refhost::severities) {
            bool titled = false;
            for (const auto& bit : bits) {
                if (bit.severity != severity) {
                    continue;
                }
                if (!titled) {
                    out << "  " << refhost::severityTitle(severity) << "\n";
                    titled = true;
                }
                out << "    " << bit.text << "\n";
            }
        }
    }

    [[nodiscard]] std::string deviceName() const { return device_->deviceName(); }
    [[nodiscard]] const std::string& url() const { return url_; }
    // Whether a refresh has succeeded: there is something to show.
    [[nodiscard]] bool read() const { return refreshes_ > 0; }

private:
    [[nodiscard]] bool described(std::string_view name) const {
        return session_.model.items().find(std::string(name), host::kindVariable) != nullptr;
    }

    // The variables carried by the reads the device understands, of those asked for.
    [[nodiscard]] std::set<std::string> readable(const std::vector<std::string>& names) const {
        std::set<std::string> carried;
        for (const auto* read : device_->plainReads()) {
            carried.merge(refhost::carriedVariables(*read));
        }
        std::set<std::string> wanted;
        for (const auto& name : names) {
            if (carried.contains(name)) {
                wanted.insert(name);
                const auto& units = formatter_->unitVariables();
                if (const auto unit = units.find(name); unit != units.end() && carried.contains(unit->second)) {
                    wanted.insert(unit->second);
                }
            }
        }
        return wanted;
    }

    void plan() {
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
        for (const auto name : refhost::statusVariables()) {
            if (name != deviceStatusVariable && described(name)) {
                moreStatusNames_.emplace_back(name);
            }
        }
        std::erase_if(measured, [&](const auto& name) { return !described(name); });
        std::erase_if(configuration, [&](const auto& name) { return !described(name); });
        measurementPlan_ = device_->readPlan(readable(measured));
        configurationPlan_ = device_->readPlan(readable(configuration));
        moreStatusPlan_ = device_->readPlan(readable(moreStatusNames_));
    }

    [[nodiscard]] std::vector<std::string> shownNames() const {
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
    void read(const std::vector<const refhost::DescribedTransaction*>& plan) {
        for (const auto* transaction : plan) {
            device_->read({transaction});
            seenStatus_ |= deviceStatus();
        }
    }

    // The device status of the last exchange.
    [[nodiscard]] std::uint8_t deviceStatus() const {
        return static_cast<std::uint8_t>(
            session_.variable(std::string(deviceStatusVariable)).value.number().value_or(0));
    }

    [[nodiscard]] std::vector<refhost::SetStatusBit> setBits() {
        // The device status bits of every reply of the refresh, not only of the last one.
        std::vector<refhost::StatusValue> values{{std::string(deviceStatusVariable), seenStatus_}};
        if (moreStatusRead_) {
            for (const auto& name : moreStatusNames_) {
                if (const auto value = session_.variable(name).value.number(); value && device_->gave(name)) {
                    values.push_back({name, static_cast<std::uint8_t>(*value)});
                }
            }
        }
        return refhost::setStatusBits(session_, values, options_.language);
    }

    [[nodiscard]] std::string label(const std::string& name) const {
        const auto text = formatter_->label(name);
        return text.empty() ? name : text;
    }

    [[nodiscard]] std::string text(std::string_view name) const {
        const auto& value = session_.variable(std::string(name)).value;
        return value.holds<std::string>() ? value.get<std::string>() : refhost::valueText(value);
    }

    [[nodiscard]] std::string entryOrHex(const std::string& name, std::int32_t value) {
        const auto entry =
            refhost::entryText(*session_.describeVariable(name), refhost::Variant(value), options_.language);
        return entry.empty() ? hart::hexNumber(static_cast<std::uint32_t>(value), 2) : entry;
    }

    // The value in its display format with its unit, or its entry text; why not, when the device did not give it.
    [[nodiscard]] std::string shownValue(const std::string& name) {
        if (!device_->gave(name)) {
            const auto why = device_->notGiven().find(name);
            return why == device_->notGiven().end() ? "not read" : "not read: " + why->second;
        }
        return formatter_->shown(name, session_.variable(name).value).words();
    }

    [[nodiscard]] json modeText() {
        const std::string mode(modeVariable);
        if (!described(mode) || !device_->gave(mode)) {
            return nullptr;
        }
        return refhost::entryText(*session_.describeVariable(mode), session_.variable(mode).value, options_.language);
    }

    [[nodiscard]] Access access() const {
        const std::string name(core::accessCodeVariable);
        if (!described(name) || !device_->gave(name)) {
            return Access::notRead;
        }
        const auto code = session_.variable(name).value.number();
        const auto codes = core::accessCodes();
        if (code && *code == codes.unlock) {
            return Access::open;
        }
        return code && *code == codes.lock ? Access::locked : Access::closed;
    }

    const StatusOptions& options_;
    refhost::Session session_;
    std::string url_;
    std::optional<Link> link_;
    std::optional<refhost::DeviceSession> device_;
    std::optional<refhost::ValueFormatter> formatter_;  // once the session is prepared
    std::vector<const refhost::DescribedTransaction*> measurementPlan_;
    std::vector<const refhost::DescribedTransaction*> configurationPlan_;
    std::vector<const refhost::DescribedTransaction*> moreStatusPlan_;
    std::vector<std::string> moreStatusNames_;
    bool connected_ = false;
    bool moreStatusRead_ = false;
    std::uint8_t seenStatus_ = 0;  // every device status bit a reply of this refresh carried
    std::uint8_t lastStatus_ = 0;  // the same of the refresh before
    int refreshes_ = 0;
};

// Whether a stop was asked for (Ctrl-C), without ending anything.
bool stopAsked() {
    try {
        refhost::stopPoint();
        return false;
    } catch (const refhost::Interrupted&) {
        return true;
    }
}

// Waits `interval` in short steps, so that Ctrl-C is seen at once; false when it was.
bool waitFor(const refhost::Clock& clock, std::chrono::milliseconds interval) {
    constexpr auto step = std::chrono::milliseconds(50);
    const auto until = clock.now() + interval;
    while (!stopAsked()) {
        const auto now = clock.now();
        if (now >= until) {
            return true;
        }
        clock.sleep(std::min(step, until - now));
    }
    return false;
}

}  // namespace

CLI::App* addStatusCommand(CLI::App& app, StatusOptions& options) {
    auto* status = app.add_subcommand(
        "status", "the device at a glance: identity, measurement, range, mode, access and every status bit set");
    status->footer("Example: ddhost status --device hart-ip://127.0.0.1 --watch");
    addLinkOptions(*status, options.link);
    addAddressOption(*status, options.address);
    addLanguageOption(*status, options.language);
    status->add_flag("--json", options.json, "print the status as JSON (format 1); with --watch one object a line");
    auto* watch = status->add_flag("--watch", options.watch, "stay and refresh until Ctrl-C");
    status->add_option("--interval", options.intervalSeconds, "with --watch: seconds from one refresh to the next")
        ->check(CLI::Range(0.1, 86400.0))
        ->capture_default_str()
        ->needs(watch);
    return status;
}

void statusCommand(const refhost::Component& component, const StatusOptions& options, std::ostream& out, bool terminal,
                   const refhost::Clock& clock) {
    StatusScreen screen(component, options, clock);
    if (!options.watch) {
        screen.refresh();
        if (options.json) {
            out << screen.asJson().dump(2) << "\n";
        } else {
            screen.print(out);
        }
        return;
    }
    refhost::stopOnSignals();
    const auto interval =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::duration<double>(options.intervalSeconds));
    const bool redraw = terminal && !options.json;
    do {
        std::string problem;
        try {
            screen.refresh();
        } catch (const refhost::Interrupted&) {
            break;
        } catch (const refhost::DeviceError& error) {
            problem = error.what();
        } catch (const devicelink::LinkError& error) {
            problem = error.what();
        }
        if (options.json) {
            out << (problem.empty() ? screen.asJson()
                                    : json{{"format", 1}, {"device", screen.url()}, {"error", problem}})
                       .dump()
                << "\n";
        } else {
            if (redraw) {
                out << "\x1b[H\x1b[J";
            }
            // On a terminal the last values stay on screen, what went wrong below them.
            if (problem.empty() || (redraw && screen.read())) {
                screen.print(out);
            }
            if (!problem.empty()) {
                out << problem << "; trying again every "
                    << refhost::valueText(refhost::Variant(options.intervalSeconds)) << " s\n";
            }
            out << (redraw ? "(Ctrl-C ends)\n" : "\n");
        }
        out << std::flush;
    } while (waitFor(clock, interval));
    refhost::clearStopRequest();
}

}  // namespace ddhost
