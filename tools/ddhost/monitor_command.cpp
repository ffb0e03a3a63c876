/*
 * Watches a device by reading a fixed set of variables again and again. The Monitor's constructor
 * picks the variables to show from the description: the defaults, minus unit variables and
 * device_status. The first read() connects and works out a read plan, and each read() exchanges
 * that plan's transactions, builds a Reading and sends it to the screen, to JSON or text lines,
 * and to the CSV file. monitorCommand calls read() at the interval on a TimeOfDay, which moves
 * wall time on by the host Clock. The StopSignals handler only sets a flag, which the loop and the
 * waits poll. Trend keeps the primary value's recent points for the terminal screen.
 */
#include "tools/ddhost/monitor_command.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <ctime>
#include <deque>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>

#include "access/access_codes.hpp"
#include "connect/device_url.hpp"
#include "hart/status.hpp"
#include "refhost/bad_input.hpp"
#include "refhost/display.hpp"
#include "refhost/method_run.hpp"
#include "refhost/relations.hpp"
#include "refhost/texts.hpp"

namespace ddhost {

namespace {

using WallClock = std::chrono::system_clock;

// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): the signal handler's only way out.
volatile std::sig_atomic_t stopRequested = 0;

// The handler does nothing but set the flag. The loop in monitorCommand and TimeOfDay::waitUntil
// look at it between steps.
extern "C" void requestStop(int /*signal*/) { stopRequested = 1; }

// Ctrl-C and SIGTERM end the monitor after the reading under way.
class StopSignals {
public:
    // Keeps the previous handlers so the destructor can put them back. monitorCommand builds this
    // after the Monitor, so a Ctrl-C while the device is being opened meets the previous handlers.
    StopSignals()
        : previousInterrupt_(std::signal(SIGINT, requestStop)), previousTerminate_(std::signal(SIGTERM, requestStop)) {}
    // A copy would restore the handlers a second time on destruction, so copying and moving are
    // removed.
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    StopSignals(StopSignals&&) = delete;
    StopSignals& operator=(StopSignals&&) = delete;
    ~StopSignals() {
        std::signal(SIGINT, previousInterrupt_);
        std::signal(SIGTERM, previousTerminate_);
        stopRequested = 0;  // the next monitor in this process starts afresh
    }

private:
    void (*previousInterrupt_)(int) = nullptr;
    void (*previousTerminate_)(int) = nullptr;
};

// The time of day on the host's clock: where it started, moved on as far as the clock has.
class TimeOfDay {
public:
    // Takes the wall time and the clock's reading at the same moment, so later times follow the
    // clock. Example: started at 12:00:00.000 with the clock at 500 ms; when the clock reads 2500
    // ms, now() gives 12:00:02.000.
    explicit TimeOfDay(refhost::Clock clock)
        : clock_(std::move(clock)), startedAt_(WallClock::now()), startedOn_(clock_.now()) {}

    [[nodiscard]] WallClock::time_point now() const { return startedAt_ + (clock_.now() - startedOn_); }
    // Waits until the time, in short steps so that a stop request is seen at once.
    void waitUntil(WallClock::time_point time) const {
        constexpr auto step = std::chrono::milliseconds(50);
        // Each sleep is the smaller of 50 ms and the time left, rounded up. With 120 ms left it
        // sleeps 50, 50 and then 20. Rounding up keeps a sub-millisecond remainder from becoming a
        // zero-length sleep.
        while (stopRequested == 0 && now() < time) {
            clock_.sleep(
                std::min<std::chrono::milliseconds>(step, std::chrono::ceil<std::chrono::milliseconds>(time - now())));
        }
    }
    [[nodiscard]] const refhost::Clock& clock() const { return clock_; }

private:
    refhost::Clock clock_;
    WallClock::time_point startedAt_;
    std::chrono::milliseconds startedOn_;
};

enum class Zone { utc, local };

// The moment with milliseconds, so that readings less than a second apart stay apart: in UTC ("...Z"),
// or in the host's time zone with its offset ("...+01:00"), the time on the plant's clocks.
std::string timeStamp(WallClock::time_point time, Zone zone = Zone::utc) {
    const auto seconds = WallClock::to_time_t(time);
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count() % 1000;
    std::tm parts{};
    if (zone == Zone::utc) {
        gmtime_r(&seconds, &parts);
    } else {
        localtime_r(&seconds, &parts);
    }
    std::array<char, 32> text{};
    std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%S", &parts);
    // Adding 1000 and dropping the first digit pads to three digits: 7 ms becomes "1007" and then
    // "007".
    const auto stamp = std::string(text.data()) + "." + std::to_string(1000 + milliseconds).substr(1);
    if (zone == Zone::utc) {
        return stamp + "Z";
    }
    std::strftime(text.data(), text.size(), "%z", &parts);  // +0100
    const std::string offset(text.data());
    // Splits strftime's "+0100" into "+01" and "00" to get the ISO form "+01:00".
    return stamp + offset.substr(0, 3) + ":" + offset.substr(3);
}

std::string csvField(const std::string& text) {
    // Quotes only when the text holds a comma, a double quote or a newline. Inner quotes are
    // doubled: a"b becomes "a""b".
    if (text.find_first_of(",\"\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c == '"' ? "\"\"" : std::string(1, c);
    }
    return quoted + "\"";
}

// What the collections of dynamic_variables say: which variable holds each
// dynamic variable's unit, and which one is the primary value (element 1).
struct DynamicVariables {
    std::map<std::string, std::string> unitVariables;  // DIGITAL_VALUE -> DIGITAL_UNITS
    std::string primary;                               // "" when the description has none
};

// Reads the item array dynamic_variables. For each element that refers to a collection, its
// DIGITAL_VALUE and DIGITAL_UNITS members are read by name. Without the array, or without
// elements, the result is empty.
DynamicVariables dynamicVariables(const refhost::Session& session) {
    DynamicVariables found;
    const auto& items = session.model.items();
    const auto arrayItem = items.find("dynamic_variables", host::kindItemArray);
    const auto array = arrayItem ? std::dynamic_pointer_cast<refhost::ItemArray>(arrayItem->ArrayView()) : nullptr;
    if (!array || !array->elements) {
        return found;
    }
    for (const auto& elementRef : std::static_pointer_cast<refhost::ElementList>(array->elements)->entries) {
        const auto& element = static_cast<const refhost::Element&>(*elementRef);
        const auto collectionItem =
            element.itemRef ? items.find(element.itemRef->Name(), host::kindCollection) : nullptr;
        const auto collection =
            collectionItem ? std::dynamic_pointer_cast<refhost::NamedCollection>(collectionItem->CollectionView())
                           : nullptr;
        if (!collection || !collection->members) {
            continue;
        }
        std::map<std::string, std::string> members;
        for (const auto& memberRef : std::static_pointer_cast<refhost::MemberList>(collection->members)->entries) {
            const auto& member = static_cast<const refhost::Member&>(*memberRef);
            if (member.name && member.itemRef) {
                members[*member.name] = member.itemRef->Name();
            }
        }
        const auto value = members.find("DIGITAL_VALUE");
        const auto units = members.find("DIGITAL_UNITS");
        if (value != members.end() && units != members.end()) {
            // The unit mapping is only recorded when both members are present.
            found.unitVariables[value->second] = units->second;
        }
        // Element index 1 marks the primary value, whether or not it has a unit member.
        if (value != members.end() && element.index == 1) {
            found.primary = value->second;
        }
    }
    return found;
}

struct Shown {
    std::string name;
    std::string label;
    std::string unitVariable;  // "" when the unit is constant or there is none
    std::string constantUnit;
};

struct Reading {
    WallClock::time_point time;
    std::vector<std::string> values;     // in the order of the shown variables, every digit held
    std::vector<std::string> displayed;  // the same in their display formats, for the screen
    std::vector<std::string> units;
    std::uint8_t status = 0;
    std::vector<nlohmann::ordered_json> exact;  // the values as JSON holds them
    std::string missing;                        // why the device gave no reading; "" when it did
};

// The primary value's readings of the last minutes, drawn as one line of bars.
class Trend {
public:
    // The trend's time window and its widest drawing. The screen heading "last 5 minutes" in draw
    // matches span.
    static constexpr auto span = std::chrono::minutes(5);
    static constexpr std::size_t columns = 60;

    void add(WallClock::time_point time, double value) {
        points_.emplace_back(time, value);
        // Drops points older than span, counted back from the newest point's time.
        while (!points_.empty() && points_.front().first < time - span) {
            points_.pop_front();
        }
    }

    // Bars from the oldest reading to the newest, one column per reading
    // (the newest `columns`), scaled between the lowest and highest value.
    [[nodiscard]] std::string bars() const {
        static const std::array<const char*, 8> levels{"▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"};
        // Only the newest 60 points are drawn, even when the window holds more.
        const auto first = points_.size() > columns ? points_.end() - columns : points_.begin();
        const auto [low, high] = range();
        std::string line;
        for (auto point = first; point != points_.end(); ++point) {
            // With low 10, high 20 and a value of 15, share is 0.5 and the index is 4. Share 1.0
            // would give 8, which the clamp turns into 7. A flat series has no spread, so it draws
            // the middle level, index 4.
            const auto share = high > low ? (point->second - low) / (high - low) : 0.5;
            line += levels[std::min<std::size_t>(levels.size() - 1, static_cast<std::size_t>(share * levels.size()))];
        }
        return line;
    }

    [[nodiscard]] std::pair<double, double> range() const {
        // An empty trend gives (0, 0).
        double low = points_.empty() ? 0 : points_.front().second;
        double high = low;
        for (const auto& point : points_) {
            low = std::min(low, point.second);
            high = std::max(high, point.second);
        }
        return {low, high};
    }

    [[nodiscard]] bool empty() const { return points_.empty(); }

private:
    std::deque<std::pair<WallClock::time_point, double>> points_;
};

class Monitor {
public:
    Monitor(const refhost::Component& component, const MonitorOptions& options, std::ostream& out, bool terminal,
            const TimeOfDay& time)
        : options_(options), session_(component), out_(out), terminal_(terminal && !options.json), time_(time) {
        // The device URL is parsed only for its checks, before the CSV file is opened or created.
        static_cast<void>(devicelink::parseDeviceUrl(options.link.device));  // a bad URL before any file
        prepare(session_);
        if (options.csvFile) {
            std::ifstream existing(*options.csvFile);
            // A header is only written for a file that is absent or empty, so appending to an
            // existing CSV adds rows without a second header.
            writeHeader_ = !existing || existing.peek() == std::ifstream::traits_type::eof();
            csv_.open(*options.csvFile, std::ios::app);
            if (!csv_) {
                throw refhost::BadInput("cannot write the CSV file " + refhost::shownText(*options.csvFile));
            }
        }
        // opened_ is an optional so that it can be built after the session is prepared. device_
        // points into it and is valid while opened_ holds a value.
        opened_.emplace(options.link, options.address, component, session_, std::cerr, time.clock());
        device_ = &opened_->device();
        // The display formats come with the whole description, handling included; the lock is of no use here.
        device_->leaveUnfetched(std::string(core::accessCodeVariable));
        const auto dynamic = dynamicVariables(session_);
        // A dynamic variable's own unit comes first, then the unit relations.
        auto units = dynamic.unitVariables;
        // std::map::merge keeps keys that are already present, so the unit from dynamic_variables
        // wins over a unit relation for the same variable.
        units.merge(refhost::unitVariables(session_));
        std::set<std::string> unitNames;
        for (const auto& [name, unit] : units) {
            unitNames.insert(unit);
        }
        for (const auto& name : defaultNames(device_->codec())) {
            // Unit variables are shown beside their values, and device_status on the status line,
            // so neither gets a column of its own.
            if (unitNames.contains(name) || name == "device_status") {
                continue;
            }
            const auto& variable = session_.variable(name);
            Shown shown{name, refhost::languageSection(variable.label.value_or(name), options.language), "", ""};
            // A unit variable takes precedence over the description's constant unit.
            if (const auto unit = units.find(name); unit != units.end()) {
                shown.unitVariable = unit->second;
            } else if (variable.constantUnit) {
                shown.constantUnit = refhost::languageSection(*variable.constantUnit, options.language);
            }
            shown_.push_back(shown);
        }
        primary_ = dynamic.primary;
    }

    // One reading: false when the device did not answer (and that is said).
    bool read() {
        // The time is taken before the exchange, so the stamp marks when the reading started.
        const auto time = time_.now();
        try {
            takeReading();
        } catch (const refhost::DeviceError& error) {
            missing(time, error.what());
            return false;
        } catch (const devicelink::LinkError& error) {
            missing(time, error.what());
            return false;
        }
        Reading reading{
            time, {}, {}, {}, static_cast<std::uint8_t>(session_.variable("device_status").value.number().value_or(0))};
        for (const auto& shown : shown_) {
            const auto& variable = session_.variable(shown.name);
            reading.values.push_back(refhost::valueText(variable.value));
            reading.displayed.push_back(
                refhost::displayedValue(*session_.describeVariable(shown.name), variable.value));
            // The unit's text is looked up at every reading, from the value just read, so the unit
            // is current.
            reading.units.push_back(shown.unitVariable.empty()
                                        ? shown.constantUnit
                                        : refhost::entryText(session_.variable(shown.unitVariable),
                                                             session_.variable(shown.unitVariable).value,
                                                             options_.language));
            reading.exact.push_back(shownJson(shown.name, variable.value));
            // Only a numeric primary value joins the trend.
            if (shown.name == primary_ && variable.value.number()) {
                trend_.add(time, *variable.value.number());
            }
        }
        show(reading);
        writeRow(reading);
        return true;
    }

private:
    void takeReading() {
        // Connecting and planning happen inside read()'s try. A device that does not answer at
        // first becomes a missing reading and is tried again next time, because connected_ is only
        // set once the plan exists.
        if (!connected_) {
            device_->connect();
            std::set<std::string> wanted{"device_status"};
            for (const auto& shown : shown_) {
                wanted.insert(shown.name);
                if (!shown.unitVariable.empty()) {
                    wanted.insert(shown.unitVariable);
                }
            }
            // The unit variables are in the plan, so their values are as fresh as the values they
            // describe.
            plan_ = device_->readPlan(wanted);
            connected_ = true;
        }
        for (const auto* transaction : plan_) {
            const auto reading = device_->exchange(transaction->command, transaction->number);
            // An answer without data counts as a refusal and becomes a missing reading.
            if (!reading.carriesData) {
                throw refhost::DeviceError(device_->deviceName() + " refused command " +
                                           std::to_string(transaction->command) + " (transaction " +
                                           std::to_string(transaction->number) + "): " + reading.meaning.text);
            }
        }
    }

    // A reading the device did not give: said where readings show, and a row of empty values.
    void missing(WallClock::time_point time, const std::string& what) {
        // exact holds JSON nulls, and values and units hold empty strings. displayed stays empty
        // because this path never reads it: the screen shows last_, the previous reading.
        Reading reading{time, {}, {}, {}, 0, std::vector<nlohmann::ordered_json>(shown_.size()), what};
        reading.values.resize(shown_.size());
        reading.units.resize(shown_.size());
        const auto next = "trying again every " + intervalText();
        if (options_.json) {
            out_ << readingJson(reading).dump() << std::endl;
        } else if (terminal_) {
            // On a terminal the whole screen is drawn again. last_ is not replaced, so the old
            // values stay up with their own time stamp and the problem below them.
            draw(time, timeStamp(time) + "  " + what + "; " + next);
        } else {
            out_ << timeStamp(time) << "  " << what << "; " << next << std::endl;
        }
        writeRow(reading);
    }

    // One reading as one JSON object; a missing one has null values and says why.
    [[nodiscard]] nlohmann::ordered_json readingJson(const Reading& reading) const {
        // Both objects are keyed by variable name. A variable without a unit has no entry in
        // units.
        nlohmann::ordered_json values = nlohmann::ordered_json::object();
        nlohmann::ordered_json units = nlohmann::ordered_json::object();
        for (std::size_t i = 0; i < shown_.size(); ++i) {
            values[shown_[i].name] = reading.exact[i];
            if (!reading.units[i].empty()) {
                units[shown_[i].name] = reading.units[i];
            }
        }
        nlohmann::ordered_json line{{"time", timeStamp(reading.time)},
                                    {"local_time", timeStamp(reading.time, Zone::local)},
                                    {"values", values},
                                    {"units", units}};
        // A reading that was taken gives the status as a number and as text. A missing one gives a
        // null status and the reason.
        if (reading.missing.empty()) {
            line["device_status"] = reading.status;
            line["status"] = statusText(reading.status);
        } else {
            line["device_status"] = nullptr;
            line["error"] = reading.missing;
        }
        return line;
    }

    [[nodiscard]] std::string intervalText() const {
        return refhost::valueText(refhost::Variant(options_.intervalSeconds)) + " s";
    }

    [[nodiscard]] static std::string statusText(std::uint8_t status) {
        // A status of 0 reads "ok"; any other value lists the bits that are set.
        return status == 0 ? "ok" : hart::describeBits(status, hart::deviceStatusBits);
    }

    void show(const Reading& reading) {
        if (options_.json) {
            out_ << readingJson(reading).dump() << std::endl;
            return;
        }
        if (!terminal_) {
            out_ << timeStamp(reading.time);
            for (std::size_t i = 0; i < shown_.size(); ++i) {
                const auto& named = shown_[i];
                out_ << "  "
                     << (options_.names || named.label == named.name ? named.name
                                                                     : named.label + " (" + named.name + ")")
                     << " " << reading.displayed[i] << (reading.units[i].empty() ? "" : " " + reading.units[i]);
            }
            out_ << "  status: " << statusText(reading.status) << std::endl;
            return;
        }
        // Kept so that a later failed reading can draw the screen again with these values.
        last_ = reading;
        draw(reading.time, "");
    }

    // The whole screen again: home, clear, then the last reading and what went wrong since.
    void draw(WallClock::time_point time, const std::string& problem) {
        // The ANSI sequences move the cursor home and clear to the end of the screen.
        out_ << "\x1b[H\x1b[J"
             << "ddhost monitor: " << device_->deviceName() << ", every " << intervalText() << " (Ctrl-C ends)\n"
             << timeStamp(time) << "\n\n";
        if (last_) {
            // Pads each label to the longest one plus two spaces. With "PV" and "Loop current" the
            // width is 12, so "PV" is followed by 12 spaces.
            std::size_t width = 0;
            for (const auto& shown : shown_) {
                width = std::max(width, shown.label.size());
            }
            for (std::size_t i = 0; i < shown_.size(); ++i) {
                out_ << "  " << shown_[i].label << std::string(width - shown_[i].label.size() + 2, ' ')
                     << last_->displayed[i] << (last_->units[i].empty() ? "" : " " + last_->units[i]) << "\n";
            }
            out_ << "\n  Status: " << statusText(last_->status) << "\n";
            // The times differ only when a failed reading draws the screen, so the age of the
            // values shown is stated.
            if (last_->time != time) {
                out_ << "  (the last reading, at " << timeStamp(last_->time) << ")\n";
            }
        }
        if (!trend_.empty()) {
            const auto [low, high] = trend_.range();
            const auto primary = session_.describeVariable(primary_);
            // low and high are shown in the primary variable's display format by passing them
            // through as a float Variant.
            const auto shownValue = [&](double value) {
                return refhost::displayedValue(*primary, refhost::Variant(static_cast<float>(value)));
            };
            out_ << "\n  "
                 << refhost::languageSection(session_.variable(primary_).label.value_or(primary_), options_.language)
                 << ", last 5 minutes (" << shownValue(low) << " to " << shownValue(high) << "):\n  " << trend_.bars()
                 << "\n";
        }
        if (!problem.empty()) {
            out_ << "\n" << problem << "\n";
        }
        out_ << std::flush;
    }

    void writeRow(const Reading& reading) {
        if (!csv_.is_open()) {
            return;
        }
        // The header goes out once per Monitor, before the first row.
        if (writeHeader_) {
            csv_ << "time,local_time";
            for (const auto& shown : shown_) {
                csv_ << "," << shown.name << "," << shown.name << "_unit";
            }
            csv_ << ",device_status,status\n";
            writeHeader_ = false;
        }
        csv_ << timeStamp(reading.time) << "," << timeStamp(reading.time, Zone::local);
        for (std::size_t i = 0; i < shown_.size(); ++i) {
            // The CSV holds the values with every digit, not in their display formats.
            csv_ << "," << csvField(reading.values[i]) << "," << csvField(reading.units[i]);
        }
        if (reading.missing.empty()) {
            csv_ << "," << static_cast<int>(reading.status) << "," << csvField(statusText(reading.status)) << std::endl;
        } else {
            // A missing reading gets an empty device_status column, and its reason in the status
            // column.
            csv_ << ",," << csvField("not read: " + reading.missing) << std::endl;
        }
        // Each row ends with endl, which flushes, so a failed write shows up here and ends the
        // command.
        if (!csv_) {
            throw std::runtime_error("cannot write the CSV file " + refhost::shownText(*options_.csvFile));
        }
    }

    // Kept by reference: the options must outlive the Monitor.
    const MonitorOptions& options_;
    refhost::Session session_;
    std::ostream& out_;
    bool terminal_;
    // Kept by reference. monitorCommand declares the TimeOfDay before the Monitor, so it outlives
    // it.
    const TimeOfDay& time_;
    std::ofstream csv_;
    bool writeHeader_ = false;
    std::optional<OpenedDevice> opened_;
    refhost::DeviceSession* device_ = nullptr;
    std::vector<Shown> shown_;
    std::string primary_;
    // Worked out once on the first successful connect and used for every later reading.
    std::vector<const refhost::DescribedTransaction*> plan_;
    bool connected_ = false;
    std::optional<Reading> last_;  // on a terminal, shown until the next reading
    Trend trend_;
};

}  // namespace

CLI::App* addMonitorCommand(CLI::App& app, MonitorOptions& options) {
    auto* monitor = app.add_subcommand(
        "monitor", "watch the measurement, loop current and status, with a trend of the primary value");
    monitor->footer("Example: ddhost monitor --interval 2 --csv ph.csv");
    addDeviceOptions(*monitor, options.link, options.address);
    // The interval is limited to between 0.01 s and one day.
    monitor->add_option("--interval", options.intervalSeconds, "seconds from one reading to the next")
        ->check(CLI::Range(0.01, 86400.0))
        ->capture_default_str();
    monitor->add_option("--count", options.count, "readings to take (0: until Ctrl-C)")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    monitor->add_option("--csv", options.csvFile,
                        "append a row per reading to this CSV file (time in UTC and in the local time zone)");
    monitor->add_flag("--json", options.json, "print one JSON object per reading, one a line");
    addLanguageOption(*monitor, options.language);
    addNamesOption(*monitor, options.names);
    return monitor;
}

bool monitorCommand(const refhost::Component& component, const MonitorOptions& options, std::ostream& out,
                    bool terminal, refhost::Clock clock) {
    const TimeOfDay time(std::move(clock));
    Monitor monitor(component, options, out, terminal, time);
    const StopSignals signals;
    // Seconds given as a double become the wall clock's own duration.
    const auto interval =
        std::chrono::duration_cast<WallClock::duration>(std::chrono::duration<double>(options.intervalSeconds));
    // The first reading is taken at once, with no wait.
    auto next = time.now();
    bool answered = true;
    // A count of 0 keeps going until a stop is requested.
    for (int taken = 0; stopRequested == 0 && (options.count == 0 || taken < options.count); ++taken) {
        if (taken > 0) {
            time.waitUntil(next);
            // A stop that arrives during the wait ends the loop without another reading.
            if (stopRequested != 0) {
                break;
            }
        }
        answered = monitor.read();
        // A reading slower than the interval delays the next one instead of bunching them up.
        next = std::max(next + interval, time.now());
    }
    // Ends the screen with a newline so that the shell prompt starts below it.
    if (terminal && !options.json) {
        out << "\n" << std::flush;
    }
    // Only the last reading counts: earlier failures do not change the result.
    return answered;
}

}  // namespace ddhost
