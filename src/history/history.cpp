/*
 * Keeps what the fleet's poller observes in an SQLite file and answers queries over it. A History
 * opened for writing first takes a WriterLock, so one process writes at a time, and switches the
 * file to WAL with full sync; one opened for reading needs the file to exist. Either way the
 * constructor refuses a newer or foreign database, and migrate brings an older one up to the
 * latest schema step. Each write method runs in one transaction and gets the device's row id from
 * deviceRow, which creates the row on first mention. The queries that take a key find the device
 * by joining on that row.
 */
#include "history/history.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "history/sqlite.hpp"
#include "refhost/bad_input.hpp"
#include "refhost/names.hpp"

namespace history {

namespace {

// The schema, one step per version: step N brings a file of version N to
// N + 1. A new version is a new step; a released step never changes.
//
// A device is the key it gives in command 0 (expanded device type, device id);
// the rest of its row is what it said last. Times are milliseconds since 1970
// UTC. Each event keeps its device's row id, so that a later version can add
// to a device without touching its events.
constexpr std::array<const char*, 1> schemaSteps{
    R"(CREATE TABLE device (
           id INTEGER PRIMARY KEY,
           expanded_device_type INTEGER NOT NULL,
           device_id INTEGER NOT NULL,
           tag TEXT NOT NULL,
           gateway TEXT NOT NULL,
           polling_address INTEGER NOT NULL,
           manufacturer TEXT NOT NULL,
           device_type TEXT NOT NULL,
           first_seen INTEGER NOT NULL,
           last_seen INTEGER NOT NULL,
           UNIQUE (expanded_device_type, device_id));
       -- Answering (again) or gone silent.
       CREATE TABLE presence (
           id INTEGER PRIMARY KEY,
           device INTEGER NOT NULL REFERENCES device (id),
           time INTEGER NOT NULL,
           answering INTEGER NOT NULL);
       CREATE INDEX presence_by_device ON presence (device, id);
       -- The configuration's versions, numbered from 1 per device; the dataset as uploaded.
       CREATE TABLE configuration (
           device INTEGER NOT NULL REFERENCES device (id),
           version INTEGER NOT NULL,
           time INTEGER NOT NULL,
           tag TEXT NOT NULL,
           dataset TEXT NOT NULL,
           PRIMARY KEY (device, version));
       -- Each raise and clear of a status bit; an alarm is open while its latest event is a raise.
       CREATE TABLE alarm_event (
           id INTEGER PRIMARY KEY,
           device INTEGER NOT NULL REFERENCES device (id),
           time INTEGER NOT NULL,
           raised INTEGER NOT NULL,
           severity TEXT NOT NULL,
           variable TEXT NOT NULL,
           mask INTEGER NOT NULL,
           text TEXT NOT NULL);
       CREATE INDEX alarm_event_by_bit ON alarm_event (device, variable, mask, id);
       -- The latest status poll only, in the order read; a value that is no number is NULL.
       CREATE TABLE reading (
           device INTEGER NOT NULL REFERENCES device (id),
           position INTEGER NOT NULL,
           variable TEXT NOT NULL,
           value REAL,
           unit TEXT NOT NULL,
           time INTEGER NOT NULL,
           PRIMARY KEY (device, position));)",
};

// How long a statement waits for another connection's write to end.
constexpr int busyMilliseconds = 5000;

// The integer form every time column stores; timeOf is its inverse, down to whole milliseconds, as
// duration_cast truncates any finer part.
std::int64_t milliseconds(Time time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

Time timeOf(std::int64_t milliseconds) {
    return Time(std::chrono::duration_cast<Time::duration>(std::chrono::milliseconds(milliseconds)));
}

refhost::Severity severityFromKey(const std::string& key) {
    for (const auto severity : refhost::severities) {
        if (refhost::severityKey(severity) == key) {
            return severity;
        }
    }
    // A category this program does not know is shown where it is seen first, as an unknown bit is.
    return refhost::Severity::failure;
}

// A fresh file reads 0 here, so migrate then runs every step from the first.
std::int64_t readUserVersion(sql::Database& database) {
    auto statement = database.prepare("PRAGMA user_version");
    statement.step();
    return statement.integer(0);
}

// The device filter of the alarm queries: ?1 and ?2 are the key, both NULL for every device.
constexpr const char* alarmColumns =
    "SELECT d.expanded_device_type, d.device_id, d.tag, e.time, e.raised, e.severity, e.variable, e.mask, e.text "
    "FROM alarm_event e JOIN device d ON d.id = e.device "
    "WHERE (?1 IS NULL OR (d.expanded_device_type = ?1 AND d.device_id = ?2)) ";

// An alarm event whose bit has no later event: the current state of that bit.
constexpr const char* latestOfItsBit =
    "NOT EXISTS (SELECT 1 FROM alarm_event later WHERE later.device = e.device AND later.variable = e.variable "
    "AND later.mask = e.mask AND later.id > e.id)";

// Reads the columns in alarmColumns' order. The mask narrows back to a byte, as alarmEvent stored
// it from one, and the severity text maps back through severityFromKey.
std::vector<AlarmEvent> alarmRows(sql::Statement& statement) {
    std::vector<AlarmEvent> events;
    while (statement.step()) {
        AlarmEvent event;
        event.device = {static_cast<std::uint16_t>(statement.integer(0)),
                        static_cast<std::uint32_t>(statement.integer(1))};
        event.tag = statement.text(2);
        event.time = timeOf(statement.integer(3));
        event.raised = statement.integer(4) != 0;
        event.alarm.severity = severityFromKey(statement.text(5));
        event.alarm.variable = statement.text(6);
        event.alarm.mask = static_cast<std::uint8_t>(statement.integer(7));
        event.alarm.text = statement.text(8);
        events.push_back(std::move(event));
    }
    return events;
}

// The two halves of an optional key, each empty when no device is named, fill ?1 and ?2 of
// alarmColumns.
std::optional<std::int64_t> keyType(const std::optional<fleet::DeviceKey>& device) {
    return device ? std::optional<std::int64_t>(device->expandedDeviceType) : std::nullopt;
}

std::optional<std::int64_t> keyId(const std::optional<fleet::DeviceKey>& device) {
    return device ? std::optional<std::int64_t>(device->deviceId) : std::nullopt;
}

}  // namespace

// Floors to whole seconds and formats in UTC through gmtime_r; the 20 characters of the text fit
// the 32-byte buffer.
std::string timeText(Time time) {
    const auto seconds = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(time));
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    std::array<char, 32> text{};
    std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text.data();
}

// Opens or creates the file and takes an exclusive, non-blocking flock on it. The lock lasts until
// the destructor closes the descriptor, so it is held for the History's life.
WriterLock::WriterLock(const std::string& path)
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): open(2)
    : descriptor_(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    if (descriptor_ < 0) {
        throw std::runtime_error("cannot open the history " + path + ": " + std::strerror(errno));
    }
    if (flock(descriptor_, LOCK_EX | LOCK_NB) != 0) {
        // errno is saved before close, which may change it, so the message and the EWOULDBLOCK
        // test see the flock failure.
        const int why = errno;
        close(descriptor_);
        // EWOULDBLOCK means another process holds the lock, which is reported as the user's input,
        // not as a system failure.
        if (why == EWOULDBLOCK) {
            throw refhost::BadInput(refhost::shownText(path) +
                                    " is being written by another process: a history has one writer at a time");
        }
        throw std::runtime_error("cannot lock the history " + path + ": " + std::strerror(why));
    }
}

WriterLock::~WriterLock() { close(descriptor_); }

History::History(const std::string& path, Access access, ChangesWhileRunning changesWhileRunning)
    : changesWhileRunning_(std::move(changesWhileRunning)) {
    if (access == Access::write) {
        // The lock is taken before the database is opened, so a second writer fails before it can
        // touch the file.
        writerLock_.emplace(path);
    } else if (std::error_code ignored; !std::filesystem::exists(path, ignored)) {
        throw refhost::BadInput("no history at " + refhost::shownText(path) +
                                " (the fleet's poller writes it; --history names another file)");
    }
    database_ = std::make_unique<sql::Database>(
        path, access == Access::write ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READWRITE);
    try {
        // Set first, so reading the version below waits for a writer's transaction to end.
        database_->execute(("PRAGMA busy_timeout = " + std::to_string(busyMilliseconds)).c_str());
        const auto version = readUserVersion(*database_);
        if (version > schemaVersion()) {
            throw refhost::BadInput(refhost::shownText(path) + " is a history of a newer ddhost (schema version " +
                                    std::to_string(version) + "; this one reads up to " +
                                    std::to_string(schemaVersion()) + ")");
        }
        // Version 0 with no tables is a fresh file that migrate fills; version 0 with tables is
        // some other database, which is left untouched.
        if (version == 0) {
            auto tables = database_->prepare("SELECT count(*) FROM sqlite_schema");
            tables.step();
            if (tables.integer(0) > 0) {
                throw refhost::BadInput(refhost::shownText(path) +
                                        " is a database of something else, not a history (it has tables and no "
                                        "schema version)");
            }
        }
        if (access == Access::write) {
            // Each event reaches the disk before its call returns; readers never wait for the writer.
            database_->prepare("PRAGMA journal_mode = WAL").run();
            database_->execute("PRAGMA synchronous = FULL");
        }
        // Set on each open, as SQLite keeps this setting per connection.
        database_->execute("PRAGMA foreign_keys = ON");
        // A reader runs it too, so opening an older file for reading also upgrades it.
        migrate();
    } catch (const sql::Error& error) {
        // A file that is not SQLite is reported as bad input; every other SQLite error passes on
        // unchanged.
        if (error.code() == SQLITE_NOTADB) {
            throw refhost::BadInput(refhost::shownText(path) + " is no history: it is not a database");
        }
        throw;
    }
}

History::~History() = default;

// A file at version N has had steps 0 to N-1 applied, so the latest version is the number of
// steps.
int History::schemaVersion() { return static_cast<int>(schemaSteps.size()); }

// Each step runs and records its version in its own transaction, so a file stops at a whole
// version.
void History::migrate() {
    for (auto from = readUserVersion(*database_); from < schemaVersion(); ++from) {
        sql::Transaction step(*database_);
        // Another process may have taken the step since the version was read.
        if (readUserVersion(*database_) != from) {
            // The loop still advances, so the next step is checked against the version another
            // process left.
            continue;
        }
        database_->execute(schemaSteps.at(static_cast<std::size_t>(from)));
        database_->execute(("PRAGMA user_version = " + std::to_string(from + 1)).c_str());
        step.commit();
    }
}

// The document without its upload time and the values that change while the device runs (JSON objects compare
// by their members, in any order), or the text itself when it is no JSON.
nlohmann::json History::configurationOf(const std::string& datasetText) const {
    // Parsed without exceptions, so text that is no JSON comes back as discarded instead of
    // throwing.
    auto document = nlohmann::json::parse(datasetText, nullptr, false);
    if (document.is_discarded()) {
        return datasetText;
    }
    if (document.is_object()) {
        document.erase("uploaded_at");
        // Without a changesWhileRunning predicate, the values stay and only the upload time is
        // dropped.
        if (auto values = document.find("values");
            changesWhileRunning_ && values != document.end() && values->is_object()) {
            for (auto value = values->begin(); value != values->end();) {
                // erase returns the iterator after the removed member, which keeps the walk valid.
                // For values {"a":1,"b":2} where b changes while running, {"a":1} is left.
                value = changesWhileRunning_(value.key()) ? values->erase(value) : std::next(value);
            }
        }
    }
    return document;
}

// Inserts a placeholder row with empty texts and first_seen = last_seen = time only when the key
// is new. On a conflict the existing row, first_seen included, stays as it is. The select then
// finds the id either way.
std::int64_t History::deviceRow(const fleet::DeviceKey& device, Time time) {
    database_
        ->prepare(
            "INSERT INTO device (expanded_device_type, device_id, tag, gateway, polling_address, manufacturer, "
            "device_type, first_seen, last_seen) VALUES (?1, ?2, '', '', 0, '', '', ?3, ?3) "
            "ON CONFLICT (expanded_device_type, device_id) DO NOTHING")
        .bind(device.expandedDeviceType, device.deviceId, milliseconds(time))
        .run();
    auto row = database_->prepare("SELECT id FROM device WHERE expanded_device_type = ?1 AND device_id = ?2");
    row.bind(device.expandedDeviceType, device.deviceId).step();
    return row.integer(0);
}

void History::deviceSeen(const fleet::DeviceSeen& device, Time time) {
    sql::Transaction transaction(*database_);
    const auto row = deviceRow(device.key, time);
    // The descriptive fields take the latest values, but last_seen only moves forward, so an
    // earlier time reported late cannot set it back. first_seen keeps what deviceRow set.
    database_
        ->prepare(
            "UPDATE device SET tag = ?2, gateway = ?3, polling_address = ?4, manufacturer = ?5, "
            "device_type = ?6, last_seen = max(last_seen, ?7) WHERE id = ?1")
        .bind(row, device.tag, device.gateway, device.pollingAddress, device.manufacturer, device.deviceType,
              milliseconds(time))
        .run();
    // Each call adds a presence row; devices() takes the one with the highest id as the current
    // state.
    database_->prepare("INSERT INTO presence (device, time, answering) VALUES (?1, ?2, 1)")
        .bind(row, milliseconds(time))
        .run();
    transaction.commit();
}

void History::deviceSilent(const fleet::DeviceKey& device, Time time) {
    sql::Transaction transaction(*database_);
    // A device first heard of as silent still gets a row, with the empty texts deviceRow gives it.
    database_->prepare("INSERT INTO presence (device, time, answering) VALUES (?1, ?2, 0)")
        .bind(deviceRow(device, time), milliseconds(time))
        .run();
    transaction.commit();
}

void History::configurationUploaded(const fleet::DeviceKey& device, const std::string& tag,
                                    const std::string& datasetText, Time time) {
    sql::Transaction transaction(*database_);
    const auto row = deviceRow(device, time);
    // Only the latest version is compared, so returning to an older configuration adds a new
    // version.
    auto latest = database_->prepare(
        "SELECT version, dataset FROM configuration WHERE device = ?1 ORDER BY version DESC LIMIT 1");
    std::int64_t version = 0;
    if (latest.bind(row).step()) {
        // The comparison ignores the upload time and the values that change while running, so an
        // upload differing only in those adds no version.
        if (configurationOf(latest.text(1)) == configurationOf(datasetText)) {
            return;
        }
        version = latest.integer(0);
    }
    // The first version is 0 + 1 = 1, and after version 3 comes 4. The dataset is stored as
    // uploaded, not in the reduced form compared above.
    database_->prepare("INSERT INTO configuration (device, version, time, tag, dataset) VALUES (?1, ?2, ?3, ?4, ?5)")
        .bind(row, version + 1, milliseconds(time), tag, datasetText)
        .run();
    transaction.commit();
}

void History::alarmEvent(const fleet::DeviceKey& device, const fleet::Alarm& alarm, Time time, bool raised) {
    sql::Transaction transaction(*database_);
    // Every call appends an event without looking at the bit's current state, so two raises in a
    // row are both kept. The severity is stored as its key text and the mask widened to int for
    // binding.
    database_
        ->prepare(
            "INSERT INTO alarm_event (device, time, raised, severity, variable, mask, text) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
        .bind(deviceRow(device, time), milliseconds(time), raised ? 1 : 0, refhost::severityKey(alarm.severity),
              alarm.variable, int{alarm.mask}, alarm.text)
        .run();
    transaction.commit();
}

void History::alarmRaised(const fleet::DeviceKey& device, const fleet::Alarm& alarm, Time time) {
    alarmEvent(device, alarm, time, true);
}

void History::alarmCleared(const fleet::DeviceKey& device, const fleet::Alarm& alarm, Time time) {
    alarmEvent(device, alarm, time, false);
}

void History::valuesRead(const fleet::DeviceKey& device, const std::vector<fleet::Reading>& readings, Time time) {
    sql::Transaction transaction(*database_);
    const auto row = deviceRow(device, time);
    // The device's readings are replaced as a whole, so an empty list leaves it with none.
    database_->prepare("DELETE FROM reading WHERE device = ?1").bind(row).run();
    auto insert = database_->prepare(
        "INSERT INTO reading (device, position, variable, value, unit, time) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    int position = 0;
    for (const auto& reading : readings) {
        // Positions count from 0 in the order given, and readings() sorts by them. reset lets the
        // one prepared insert take the next row's bindings.
        insert.bind(row, position++, reading.variable, reading.value, reading.unit, milliseconds(time)).run();
        insert.reset();
    }
    transaction.commit();
}

std::vector<DeviceSummary> History::devices() const {
    auto rows = database_->prepare(
        std::string("SELECT d.expanded_device_type, d.device_id, d.tag, d.gateway, d.polling_address, d.manufacturer, "
                    "d.device_type, d.first_seen, d.last_seen, "
                    "(SELECT p.time FROM presence p WHERE p.device = d.id ORDER BY p.id DESC LIMIT 1), "
                    "(SELECT p.answering FROM presence p WHERE p.device = d.id ORDER BY p.id DESC LIMIT 1), "
                    "(SELECT count(*) FROM configuration c WHERE c.device = d.id), "
                    "(SELECT max(c.time) FROM configuration c WHERE c.device = d.id), "
                    "(SELECT count(*) FROM alarm_event e WHERE e.device = d.id AND e.raised = 1 AND ") +
        latestOfItsBit + ") FROM device d ORDER BY lower(d.tag), d.expanded_device_type, d.device_id");
    std::vector<DeviceSummary> devices;
    while (rows.step()) {
        DeviceSummary device;
        device.key = {static_cast<std::uint16_t>(rows.integer(0)), static_cast<std::uint32_t>(rows.integer(1))};
        device.tag = rows.text(2);
        device.gateway = rows.text(3);
        device.pollingAddress = static_cast<int>(rows.integer(4));
        device.manufacturer = rows.text(5);
        device.deviceType = rows.text(6);
        device.firstSeen = timeOf(rows.integer(7));
        device.lastSeen = timeOf(rows.integer(8));
        // Columns 9 and 10 come from the presence row with the highest id. A device is silent only
        // when that row says it stopped answering; silentSince stays unset with no presence row at
        // all.
        if (!rows.isNull(10) && rows.integer(10) == 0) {
            device.silentSince = timeOf(rows.integer(9));
        }
        device.versions = static_cast<int>(rows.integer(11));
        // max over no configuration rows is NULL, so lastChange stays unset for a device with no
        // version.
        if (!rows.isNull(12)) {
            device.lastChange = timeOf(rows.integer(12));
        }
        device.openAlarms = static_cast<int>(rows.integer(13));
        devices.push_back(std::move(device));
    }
    return devices;
}

fleet::DeviceKey History::resolveDevice(const std::string& typed) const {
    const auto all = devices();
    // Text that parses as a key is only tried as a key, never as a tag, and must name a device in
    // the history.
    if (const auto key = fleet::parseKey(typed)) {
        for (const auto& device : all) {
            if (device.key == *key) {
                return *key;
            }
        }
        throw refhost::BadInput("no device " + fleet::keyText(*key) + " in the history " +
                                refhost::shownText(database_->path()));
    }
    const auto lowered = [](std::string text) {
        for (auto& c : text) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return text;
    };
    std::vector<const DeviceSummary*> tagged;
    for (const auto& device : all) {
        // Tags compare case-insensitively, byte by byte through std::tolower.
        if (lowered(device.tag) == lowered(typed)) {
            tagged.push_back(&device);
        }
    }
    if (tagged.size() == 1) {
        return tagged.front()->key;
    }
    // No match suggests the nearest of all known tags through didYouMean.
    if (tagged.empty()) {
        std::vector<refhost::NamedItem> tags;
        tags.reserve(all.size());
        for (const auto& device : all) {
            tags.push_back({device.tag, ""});
        }
        throw refhost::BadInput("unknown device: " + refhost::shownText(typed) + refhost::didYouMean(tags, typed));
    }
    // Several devices sharing the tag are listed by key, since only the key tells them apart.
    std::string keys;
    for (const auto* device : tagged) {
        keys += (keys.empty() ? "" : ", ") + fleet::keyText(device->key);
    }
    throw refhost::BadInput("the tag " + refhost::shownText(typed) + " is several devices': " + keys +
                            "; name one by its key");
}

// Versions come out ascending; a device with no configuration, or none in the history, gives an
// empty list.
std::vector<ConfigurationVersion> History::versions(const fleet::DeviceKey& device) const {
    auto rows = database_->prepare(
        "SELECT c.version, c.time, c.tag FROM configuration c JOIN device d ON d.id = c.device "
        "WHERE d.expanded_device_type = ?1 AND d.device_id = ?2 ORDER BY c.version");
    rows.bind(device.expandedDeviceType, device.deviceId);
    std::vector<ConfigurationVersion> versions;
    while (rows.step()) {
        versions.push_back({static_cast<int>(rows.integer(0)), timeOf(rows.integer(1)), rows.text(2)});
    }
    return versions;
}

std::optional<std::string> History::dataset(const fleet::DeviceKey& device, int version) const {
    auto row = database_->prepare(
        "SELECT c.dataset FROM configuration c JOIN device d ON d.id = c.device "
        "WHERE d.expanded_device_type = ?1 AND d.device_id = ?2 AND c.version = ?3");
    // Empty when the device or that version of it is not in the history.
    if (!row.bind(device.expandedDeviceType, device.deviceId, version).step()) {
        return std::nullopt;
    }
    return row.text(0);
}

std::vector<AlarmEvent> History::alarmEvents(const std::optional<fleet::DeviceKey>& device) const {
    // Sorted by time, and by id among equal times, so events of the same moment keep the order
    // they were recorded.
    auto rows = database_->prepare(std::string(alarmColumns) + "ORDER BY e.time, e.id");
    rows.bind(keyType(device), keyId(device));
    return alarmRows(rows);
}

std::vector<AlarmEvent> History::openAlarms(const std::optional<fleet::DeviceKey>& device) const {
    // Only raises that no later event of the same bit has cleared or repeated.
    auto rows = database_->prepare(std::string(alarmColumns) + "AND e.raised = 1 AND " + latestOfItsBit +
                                   " ORDER BY e.time, e.id");
    rows.bind(keyType(device), keyId(device));
    return alarmRows(rows);
}

std::vector<TimedReading> History::readings(const fleet::DeviceKey& device) const {
    auto rows = database_->prepare(
        "SELECT r.variable, r.value, r.unit, r.time FROM reading r JOIN device d ON d.id = r.device "
        "WHERE d.expanded_device_type = ?1 AND d.device_id = ?2 ORDER BY r.position");
    rows.bind(device.expandedDeviceType, device.deviceId);
    std::vector<TimedReading> readings;
    while (rows.step()) {
        // A value stored as NULL comes back as a quiet NaN.
        const double value = rows.isNull(1) ? std::numeric_limits<double>::quiet_NaN() : rows.real(1);
        // Every row of one valuesRead call carries the same time.
        readings.push_back({{rows.text(0), value, rows.text(2)}, timeOf(rows.integer(3))});
    }
    return readings;
}

}  // namespace history
