// The history of a fleet in one SQLite file: every device seen, every version
// of each device's configuration, its alarms and silences, and its latest
// readings. The poller writes it through fleet::FleetEvents; `ddhost history`
// reads it.
//
// One process writes a history file at a time (a writer holds a lock on it
// for as long as it is open); any number read it meanwhile. Every event is
// one transaction that reaches the disk before the call returns.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "fleet/fleet_events.hpp"

namespace history {

namespace sql {
class Database;
}

// The lock that makes a process the one writer of a history file: an
// exclusive flock on a descriptor of the file, held until destruction.
class WriterLock {
public:
    // Creates the file when there is none. BadInput naming it when another process holds the lock;
    // std::runtime_error when the file cannot be opened.
    explicit WriterLock(const std::string& path);
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;
    WriterLock(WriterLock&&) = delete;
    WriterLock& operator=(WriterLock&&) = delete;
    ~WriterLock();

private:
    int descriptor_ = -1;
};

using fleet::Time;

// Where `ddhost history` and the poller keep the history unless told otherwise.
inline constexpr const char* defaultHistoryFile = "ddhost-history.db";

// "2026-12-14T09:41:07Z": a time as the history shows it, in UTC to the second, as a dataset's upload time.
std::string timeText(Time time);

// What a device's history holds about it at a glance.
struct DeviceSummary {
    fleet::DeviceKey key;
    std::string tag;
    std::string gateway;
    int pollingAddress = 0;
    std::string manufacturer;
    std::string deviceType;
    Time firstSeen;
    Time lastSeen;
    std::optional<Time> silentSince;  // when it stopped answering, unless it answered since
    int versions = 0;                 // of its configuration
    std::optional<Time> lastChange;   // when the latest version was stored
    int openAlarms = 0;
};

struct ConfigurationVersion {
    int number = 0;  // 1, 2, ... per device
    Time time;
    std::string tag;  // the device's tag when the version was uploaded
};

struct AlarmEvent {
    fleet::DeviceKey device;
    std::string tag;  // the device's tag now
    Time time;
    bool raised = true;  // false: cleared
    fleet::Alarm alarm;
};

struct TimedReading {
    fleet::Reading reading;
    Time time;
};

class History : public fleet::FleetEvents {
public:
    enum class Access {
        write,  // the poller: creates the file, and refuses it while another writer has it
        read,   // a reader: the file must exist; it may be read while the writer runs
    };

    // Whether a dataset's variable changes while the device runs (measured
    // values, status: refhost::isDynamic over the description), so that two
    // uploads of an unchanged configuration are one version.
    using ChangesWhileRunning = std::function<bool(const std::string& variable)>;

    // Opens the history at `path` and brings its schema up to this program's,
    // one step at a time. BadInput naming the file when it is no history, was
    // written by a newer program, does not exist (to read) or has a writer
    // (to write); std::runtime_error naming it when SQLite cannot open it.
    // Without `changesWhileRunning` every value of a dataset counts.
    History(const std::string& path, Access access, ChangesWhileRunning changesWhileRunning = nullptr);
    History(const History&) = delete;
    History& operator=(const History&) = delete;
    History(History&&) = delete;
    History& operator=(History&&) = delete;
    ~History() override;

    void deviceSeen(const fleet::DeviceSeen& device, Time time) override;
    void deviceSilent(const fleet::DeviceKey& device, Time time) override;
    // A new version unless the dataset is the latest version's, its upload time and the values that change
    // while the device runs apart.
    void configurationUploaded(const fleet::DeviceKey& device, const std::string& tag, const std::string& datasetText,
                               Time time) override;
    void alarmRaised(const fleet::DeviceKey& device, const fleet::Alarm& alarm, Time time) override;
    void alarmCleared(const fleet::DeviceKey& device, const fleet::Alarm& alarm, Time time) override;
    void valuesRead(const fleet::DeviceKey& device, const std::vector<fleet::Reading>& readings, Time time) override;

    // Every device, by tag (in any case), then by key.
    [[nodiscard]] std::vector<DeviceSummary> devices() const;
    // The device a user names by its key (as fleet::keyText writes it) or by its
    // tag in any case. BadInput when none is, with the close tags ("did you
    // mean"), or when the tag is several devices', naming their keys.
    [[nodiscard]] fleet::DeviceKey resolveDevice(const std::string& typed) const;
    // The device's configuration versions, oldest first.
    [[nodiscard]] std::vector<ConfigurationVersion> versions(const fleet::DeviceKey& device) const;
    // The dataset text of one version as it was uploaded; nothing when the device has no such version.
    [[nodiscard]] std::optional<std::string> dataset(const fleet::DeviceKey& device, int version) const;
    // Alarms raised and cleared, oldest first, of one device or of all.
    [[nodiscard]] std::vector<AlarmEvent> alarmEvents(const std::optional<fleet::DeviceKey>& device) const;
    // The events that raised the alarms not cleared since, oldest first.
    [[nodiscard]] std::vector<AlarmEvent> openAlarms(const std::optional<fleet::DeviceKey>& device) const;
    // The readings of the device's latest status poll.
    [[nodiscard]] std::vector<TimedReading> readings(const fleet::DeviceKey& device) const;

    // The schema version this program writes (PRAGMA user_version).
    static int schemaVersion();

private:
    // The device's row, made when an event comes before the device was seen.
    std::int64_t deviceRow(const fleet::DeviceKey& device, Time time);
    void alarmEvent(const fleet::DeviceKey& device, const fleet::Alarm& alarm, Time time, bool raised);
    void migrate();
    // What a dataset's version is compared by.
    [[nodiscard]] nlohmann::json configurationOf(const std::string& datasetText) const;

    // The lock outlives the connection: closing a descriptor of the file would drop SQLite's own locks.
    ChangesWhileRunning changesWhileRunning_;
    std::optional<WriterLock> writerLock_;
    std::unique_ptr<sql::Database> database_;
};

}  // namespace history
