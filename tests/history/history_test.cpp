// The history of a fleet over a file of its own: configuration versions only
// on change, alarms and their open state, what survives reopening, the files
// it refuses, and texts that are kept exactly as they came.
#include "history/history.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "refhost/bad_input.hpp"
#include "support/scratch.hpp"

namespace {

using history::History;
using Access = history::History::Access;

// 2026-12-14T09:00:00Z and the minutes after it.
history::Time at(int minutes) {
    return history::Time(std::chrono::seconds(1797238800) + std::chrono::minutes(minutes));
}

// Two keys that share their first part. The tests expect devices() to list ph01 before ph02.
const fleet::DeviceKey ph01{0xE1B4, 0x3A5F21};
const fleet::DeviceKey ph02{0xE1B4, 0x3A5F22};

// A dataset text as `ddhost upload` writes it, uploaded at the time given, with the value measured then.
std::string dataset(const std::string& tag, double upperRange, const std::string& uploadedAt, double measured = 7.0) {
    // Numbers are written with std::to_string, so 14.0 appears as 14.000000. The hand-written text
    // in the first test writes 14.0, and it still counts as the same configuration.
    return R"({"format": 1, "description": {"server_name": "VEREVI_D52046337", "version": " 1.0"}, )"
           R"("device": {"tag": ")" +
           tag + R"("}, "uploaded_at": ")" + uploadedAt + R"(", "values": {"tag": ")" + tag +
           R"(", "meas_upper_range_value": )" + std::to_string(upperRange) + R"(, "manu_meas_value_main": )" +
           std::to_string(measured) + "}}";
}

// Passed to History as the test for which values are measurements. Such values do not count when
// deciding whether a configuration changed.
bool measured(const std::string& variable) { return variable == "manu_meas_value_main"; }

fleet::DeviceSeen seen(const fleet::DeviceKey& key, const std::string& tag,
                       const std::string& gateway = "hart-ip://10.0.0.5:5094") {
    // Manufacturer and device type are fixed, so only key, tag and gateway differ between devices
    // in these tests.
    return {key, tag, gateway, 0, "Tellmann & Rovik", "Dururodi ZUZ2X3"};
}

// The same alarm is raised on both devices in the second test. Clearing it on one device must
// leave the other's open.
const fleet::Alarm sensorDefective{refhost::Severity::failure, "xmtr_specific_status_0", 0x01,
                                   "Temperature sensor defective"};
const fleet::Alarm configurationChanged{refhost::Severity::information, "device_status", 0x40, "Configuration changed"};

std::vector<int> numbers(const std::vector<history::ConfigurationVersion>& versions) {
    std::vector<int> numbers;
    for (const auto& version : versions) {
        numbers.push_back(version.number);
    }
    return numbers;
}

// The alarm events as "KEY raised|cleared TEXT" lines, to compare in one go.
std::vector<std::string> lines(const std::vector<history::AlarmEvent>& events) {
    // The time is part of each line, so a comparison checks order, open state and time at once.
    std::vector<std::string> lines;
    for (const auto& event : events) {
        lines.push_back(fleet::keyText(event.device) + (event.raised ? " raised " : " cleared ") + event.alarm.text +
                        " at " + history::timeText(event.time));
    }
    return lines;
}

// A message of BadInput the call throws, or a failure naming what happened instead.
template <class Call>
std::string refusal(Call call) {
    // Only BadInput is caught; any other exception propagates and fails the test. If nothing is
    // thrown, a failure is recorded and the empty text returned makes the caller's comparison fail
    // as well.
    try {
        call();
    } catch (const refhost::BadInput& error) {
        return error.what();
    }
    ADD_FAILURE() << "not refused";
    return {};
}

// A SQLite file made by hand, as another program or another version would leave it.
void makeDatabase(const std::string& path, const char* sql) {
    // Uses the raw SQLite API so the file is made without History's own checks. The ASSERT leaves
    // the function early if the open fails.
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &database), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(database, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(database);
    sqlite3_close(database);
}

// History keeps its schema version in SQLite's user_version, and this reads it straight from the
// file.
std::int64_t userVersion(const std::string& path) {
    sqlite3* database = nullptr;
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &database), SQLITE_OK);
    sqlite3_prepare_v2(database, "PRAGMA user_version", -1, &statement, nullptr);
    sqlite3_step(statement);
    const auto version = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_close(database);
    return version;
}

// Each test gets a fresh scratch directory; history.db is only a path until a History opens it.
class HistoryStore : public testing::Test {
protected:
    support::ScratchDirectory files;
    std::string path = (files / "history.db").string();
};

TEST_F(HistoryStore, StoresAVersionOnlyWhenTheConfigurationChangesPerDevice) {
    // Only this test passes the measured-value predicate, so it is the one where a changed
    // measurement must not make a new version.
    History history(path, Access::write, measured);
    history.deviceSeen(seen(ph01, "PH-01"), at(0));
    history.deviceSeen(seen(ph02, "PH-02"), at(0));

    const auto first = dataset("PH-01", 14.0, "2026-12-14T09:00:00Z");
    // The first upload for a device makes its version 1.
    history.configurationUploaded(ph01, "PH-01", first, at(0));
    // The same configuration uploaded again later, while the measured value moved; and the same members in
    // another order and layout.
    history.configurationUploaded(ph01, "PH-01", dataset("PH-01", 14.0, "2026-12-14T10:00:00Z", 7.3), at(60));
    history.configurationUploaded(
        ph01, "PH-01",
        R"({"values": {"meas_upper_range_value": 14.0, "tag": "PH-01"}, "uploaded_at": "x", "format": 1,
            "device": {"tag": "PH-01"}, "description": {"version": " 1.0", "server_name": "VEREVI_D52046337"}})",
        at(70));
    // The upload at 60 differs only in uploaded_at and the measured value. The one at 70 differs
    // only in member order, layout and number text. Neither makes a new version.
    EXPECT_EQ(numbers(history.versions(ph01)), std::vector<int>{1});

    const auto second = dataset("TANK-7", 12.5, "2026-12-14T11:00:00Z");
    // A change of tag and upper range makes version 2.
    history.configurationUploaded(ph01, "TANK-7", second, at(120));
    // Back to the first configuration: a change too, against the latest version.
    history.configurationUploaded(ph01, "PH-01", first, at(180));
    // The other device's first upload of a configuration the first one had: its own version 1.
    history.configurationUploaded(ph02, "PH-02", first, at(190));

    const auto versions = history.versions(ph01);
    ASSERT_EQ(numbers(versions), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(versions[1].tag, "TANK-7");
    EXPECT_EQ(history::timeText(versions[1].time), "2026-12-14T11:00:00Z");
    // The stored text is the one that made the version, not the equivalent texts uploaded later.
    EXPECT_EQ(history.dataset(ph01, 1), first);
    EXPECT_EQ(history.dataset(ph01, 2), second);
    EXPECT_EQ(history.dataset(ph01, 3), first);
    EXPECT_EQ(history.dataset(ph01, 4), std::nullopt);
    EXPECT_EQ(numbers(history.versions(ph02)), std::vector<int>{1});
    EXPECT_EQ(history.dataset(ph02, 1), first);

    const auto devices = history.devices();
    ASSERT_EQ(devices.size(), 2U);
    EXPECT_EQ(devices[0].versions, 3);
    ASSERT_TRUE(devices[0].lastChange);
    // The last change is the time of version 3 (at 180); ph02's upload at 190 does not count
    // toward ph01.
    EXPECT_EQ(*devices[0].lastChange, at(180));
    EXPECT_EQ(devices[1].versions, 1);
}

TEST_F(HistoryStore, AnAlarmIsOpenUntilItsBitIsCleared) {
    History history(path, Access::write);
    history.deviceSeen(seen(ph01, "PH-01"), at(0));
    history.deviceSeen(seen(ph02, "PH-02"), at(0));
    history.alarmRaised(ph01, sensorDefective, at(1));
    history.alarmRaised(ph01, configurationChanged, at(2));
    history.alarmRaised(ph02, sensorDefective, at(3));
    // Clearing matches both device and alarm, so ph02's sensor alarm stays open.
    history.alarmCleared(ph01, sensorDefective, at(4));

    // With nullopt, events of all devices are listed in time order.
    EXPECT_EQ(lines(history.alarmEvents(std::nullopt)),
              (std::vector<std::string>{"E1B4:3A5F21 raised Temperature sensor defective at 2026-12-14T09:01:00Z",
                                        "E1B4:3A5F21 raised Configuration changed at 2026-12-14T09:02:00Z",
                                        "E1B4:3A5F22 raised Temperature sensor defective at 2026-12-14T09:03:00Z",
                                        "E1B4:3A5F21 cleared Temperature sensor defective at 2026-12-14T09:04:00Z"}));
    // An open alarm is shown as the event that raised it.
    EXPECT_EQ(lines(history.openAlarms(std::nullopt)),
              (std::vector<std::string>{"E1B4:3A5F21 raised Configuration changed at 2026-12-14T09:02:00Z",
                                        "E1B4:3A5F22 raised Temperature sensor defective at 2026-12-14T09:03:00Z"}));
    EXPECT_EQ(lines(history.openAlarms(ph01)),
              std::vector<std::string>{"E1B4:3A5F21 raised Configuration changed at 2026-12-14T09:02:00Z"});
    EXPECT_EQ(history.alarmEvents(ph02).size(), 1U);

    // Raised again: open again, from the new time.
    history.alarmRaised(ph01, sensorDefective, at(5));
    // The alarm is open from the new raise at minute 5, not from its first raise. The list stays
    // in time order.
    EXPECT_EQ(lines(history.openAlarms(ph01)),
              (std::vector<std::string>{"E1B4:3A5F21 raised Configuration changed at 2026-12-14T09:02:00Z",
                                        "E1B4:3A5F21 raised Temperature sensor defective at 2026-12-14T09:05:00Z"}));
    const auto opened = history.openAlarms(ph01);
    EXPECT_EQ(opened[0].alarm, configurationChanged);
    EXPECT_EQ(opened[1].alarm, sensorDefective);
    // The tag comes from the device's row, which deviceSeen filled.
    EXPECT_EQ(opened[0].tag, "PH-01");

    const auto devices = history.devices();
    ASSERT_EQ(devices.size(), 2U);
    EXPECT_EQ(devices[0].openAlarms, 2);
    EXPECT_EQ(devices[1].openAlarms, 1);
}

TEST_F(HistoryStore, ReopeningTheFileKeepsEverything) {
    {
        History history(path, Access::write);
        history.deviceSeen(seen(ph01, "PH-01", "hart-ip://10.0.0.5:5094"), at(0));
        // Moved to another gateway: the same device, what it said last.
        history.deviceSeen(seen(ph01, "PH-01", "hart-ip://10.0.0.6:5094"), at(10));
        history.configurationUploaded(ph01, "PH-01", dataset("PH-01", 14.0, "t"), at(10));
        history.alarmRaised(ph01, sensorDefective, at(11));
        history.valuesRead(ph01, {{"manu_meas_value_main", 7.02, "pH"}, {"meas_analog_value", 12.0, "mA"}}, at(12));
        // Only the latest poll's readings stay; a value that is no number stays one.
        history.valuesRead(ph01, {{"manu_meas_value_main", std::nan(""), "pH"}}, at(13));
        history.deviceSilent(ph01, at(14));
    }
    // Read and write access must see the same content, and opening for write must not change what
    // was stored.
    for (const auto access : {Access::read, Access::write}) {
        const History history(path, access);
        const auto devices = history.devices();
        ASSERT_EQ(devices.size(), 1U);
        const auto& device = devices.front();
        EXPECT_EQ(device.key, ph01);
        EXPECT_EQ(device.tag, "PH-01");
        EXPECT_EQ(device.gateway, "hart-ip://10.0.0.6:5094");
        EXPECT_EQ(device.manufacturer, "Tellmann & Rovik");
        EXPECT_EQ(device.deviceType, "Dururodi ZUZ2X3");
        EXPECT_EQ(device.firstSeen, at(0));
        // lastSeen is set only by deviceSeen: the later upload, alarm, readings and silence leave
        // it at minute 10. firstSeen keeps the first sighting even though the gateway changed.
        EXPECT_EQ(device.lastSeen, at(10));
        EXPECT_EQ(device.silentSince, at(14));
        EXPECT_EQ(device.versions, 1);
        EXPECT_EQ(device.openAlarms, 1);
        EXPECT_EQ(history.dataset(ph01, 1), dataset("PH-01", 14.0, "t"));
        EXPECT_EQ(history.openAlarms(ph01).size(), 1U);
        const auto readings = history.readings(ph01);
        ASSERT_EQ(readings.size(), 1U);
        EXPECT_EQ(readings[0].reading.variable, "manu_meas_value_main");
        // The NaN stored at minute 13 comes back as NaN, replacing the earlier poll's two
        // readings.
        EXPECT_TRUE(std::isnan(readings[0].reading.value));
        EXPECT_EQ(readings[0].reading.unit, "pH");
        EXPECT_EQ(readings[0].time, at(13));
    }
    // Seen again after the silence: answering.
    History history(path, Access::write);
    history.deviceSeen(seen(ph01, "PH-01"), at(20));
    // A new sighting clears silentSince.
    EXPECT_EQ(history.devices().front().silentSince, std::nullopt);
}

TEST_F(HistoryStore, EventsOfADeviceNotSeenYetMakeItsRow) {
    History history(path, Access::write);
    // The alarm comes before any deviceSeen, and the device's row is created from it. firstSeen is
    // the time of this first event.
    history.alarmRaised(ph02, sensorDefective, at(5));
    history.configurationUploaded(ph02, "PH-02", dataset("PH-02", 14.0, "t"), at(6));
    const auto devices = history.devices();
    ASSERT_EQ(devices.size(), 1U);
    EXPECT_EQ(devices[0].key, ph02);
    EXPECT_EQ(devices[0].firstSeen, at(5));
    EXPECT_EQ(devices[0].versions, 1);
    EXPECT_EQ(devices[0].openAlarms, 1);
}

TEST_F(HistoryStore, ANewFileGetsTheSchemaAndAReaderNeedsAFile) {
    {
        const History history(path, Access::write);
        EXPECT_TRUE(history.devices().empty());
    }
    // A new file is stamped with the schema version in user_version.
    EXPECT_EQ(userVersion(path), History::schemaVersion());
    // An empty file (as `touch` leaves it) is a new history too.
    const auto empty = files.write("empty.db", "");
    // A zero-byte file is taken as a new history and given the schema, not refused as "not a
    // database".
    static_cast<void>(History(empty, Access::write));
    EXPECT_EQ(userVersion(empty), History::schemaVersion());

    const auto missing = (files / "missing.db").string();
    EXPECT_EQ(refusal([&] { static_cast<void>(History(missing, Access::read)); }),
              "no history at " + missing + " (the fleet's poller writes it; --history names another file)");
    // Read access never creates the file it refuses.
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(HistoryStore, RefusesFilesThatAreNoHistoryOfThisProgramNamingThem) {
    struct Case {
        std::string file;
        std::string message;  // after the file's name
    };
    const auto newer = (files / "newer.db").string();
    // A database whose user_version is one above what this program reads.
    makeDatabase(newer, ("PRAGMA user_version = " + std::to_string(History::schemaVersion() + 1)).c_str());
    const auto foreign = (files / "foreign.db").string();
    // Tables but user_version 0: a foreign database, told apart from an empty new history.
    makeDatabase(foreign, "CREATE TABLE orders (id INTEGER)");
    const std::vector<Case> cases{
        {newer, " is a history of a newer ddhost (schema version " + std::to_string(History::schemaVersion() + 1) +
                    "; this one reads up to " + std::to_string(History::schemaVersion()) + ")"},
        {foreign, " is a database of something else, not a history (it has tables and no schema version)"},
        {files.write("notes.txt", std::string(4096, 'x')), " is no history: it is not a database"},
    };
    for (const auto& refused : cases) {
        // Both access modes refuse with the same message, so a writer is refused before it changes
        // anything.
        for (const auto access : {Access::read, Access::write}) {
            EXPECT_EQ(refusal([&] { static_cast<void>(History(refused.file, access)); }),
                      refused.file + refused.message);
        }
    }
    // Nothing of them was changed.
    EXPECT_EQ(userVersion(newer), History::schemaVersion() + 1);
    EXPECT_EQ(support::readWholeFile(files / "notes.txt"), std::string(4096, 'x'));
}

TEST_F(HistoryStore, OneWriterAtATimeAndReadersBeside) {
    // Held in an optional so the first writer can be closed partway through the test.
    auto writer = std::make_optional<History>(path, Access::write);
    writer->deviceSeen(seen(ph01, "PH-01"), at(0));
    EXPECT_EQ(refusal([&] { static_cast<void>(History(path, Access::write)); }),
              path + " is being written by another process: a history has one writer at a time");
    // A reader can open while the writer holds the file.
    const History reader(path, Access::read);
    EXPECT_EQ(reader.devices().size(), 1U);
    writer->deviceSeen(seen(ph02, "PH-02"), at(1));
    // The reader sees the writer's later row without being reopened.
    EXPECT_EQ(reader.devices().size(), 2U);
    writer.reset();
    // Once the first writer is closed, a new writer is accepted, and the reader, still open, sees
    // its change.
    History next(path, Access::write);
    next.deviceSilent(ph01, at(2));
    EXPECT_EQ(reader.devices().front().silentSince, at(2));
}

// Texts from devices and files go in as values, never as SQL: quotes, SQL of their own, NULs and bytes that are
// no UTF-8 come back as they were.
TEST_F(HistoryStore, KeepsHostileTextsExactly) {
    const std::vector<std::string> texts{
        "O'Brien \"7\"",      "'); DROP TABLE device; --", "PH-01' OR '1'='1", std::string("A\0B", 3),
        "\xff\xfe not UTF-8", "%s %n \\ ?1 :name @x $y",   "Zürich Ω",
    };
    History history(path, Access::write);
    std::uint32_t id = 1;
    for (const auto& text : texts) {
        // Each text gets its own device, with ids 1, 2, … in list order. The second text is
        // therefore device 00FF:000002.
        const fleet::DeviceKey key{0x00FF, id++};
        // The same text fills tag, gateway, manufacturer and device type, so each column is
        // checked with the same input.
        history.deviceSeen({key, text, text, 3, text, text}, at(0));
        history.configurationUploaded(key, text, text, at(1));
        history.alarmRaised(key, {refhost::Severity::maintenanceRequired, text, 0x80, text}, at(2));
        history.valuesRead(key, {{text, 1.5, text}}, at(3));
    }
    const auto devices = history.devices();
    ASSERT_EQ(devices.size(), texts.size());
    id = 1;
    for (const auto& text : texts) {
        const fleet::DeviceKey key{0x00FF, id++};
        const auto device = std::find_if(devices.begin(), devices.end(), [&](const auto& d) { return d.key == key; });
        ASSERT_NE(device, devices.end());
        EXPECT_EQ(device->tag, text);
        EXPECT_EQ(device->gateway, text);
        EXPECT_EQ(device->manufacturer, text);
        EXPECT_EQ(device->deviceType, text);
        EXPECT_EQ(history.versions(key).at(0).tag, text);
        EXPECT_EQ(history.dataset(key, 1), text);
        const auto alarms = history.alarmEvents(key);
        ASSERT_EQ(alarms.size(), 1U);
        EXPECT_EQ(alarms[0].alarm, (fleet::Alarm{refhost::Severity::maintenanceRequired, text, 0x80, text}));
        EXPECT_EQ(history.readings(key).at(0).reading.variable, text);
        EXPECT_EQ(history.readings(key).at(0).reading.unit, text);
    }
    // Tags match regardless of case, so the lower-cased second text names device 2.
    EXPECT_EQ(history.resolveDevice("'); drop table device; --"), (fleet::DeviceKey{0x00FF, 2}));
}

TEST_F(HistoryStore, ADeviceIsNamedByItsKeyOrItsTagInAnyCase) {
    History history(path, Access::write);
    history.deviceSeen(seen(ph01, "PH-01"), at(0));
    history.deviceSeen(seen(ph02, "TANK-7"), at(0));
    history.deviceSeen(seen({0x1234, 0x000001}, "Basin"), at(0));
    // These two tags are equal when case is ignored, which makes "basin" ambiguous below.
    history.deviceSeen(seen({0x1234, 0x000002}, "BASIN"), at(0));

    EXPECT_EQ(history.resolveDevice("ph-01"), ph01);
    EXPECT_EQ(history.resolveDevice("Tank-7"), ph02);
    // A key is accepted as text in lower case too.
    EXPECT_EQ(history.resolveDevice("e1b4:3a5f22"), ph02);
    EXPECT_EQ(history.resolveDevice("1234:000002"), (fleet::DeviceKey{0x1234, 0x000002}));

    EXPECT_EQ(refusal([&] { static_cast<void>(history.resolveDevice("PH-1")); }),
              "unknown device: PH-1; did you mean PH-01?");
    EXPECT_EQ(refusal([&] { static_cast<void>(history.resolveDevice("boiler")); }), "unknown device: boiler");
    EXPECT_EQ(refusal([&] { static_cast<void>(history.resolveDevice("basin")); }),
              "the tag basin is several devices': 1234:000001, 1234:000002; name one by its key");
    // A well-formed key that is not in the history gets its own message, naming the history's path
    // instead of suggesting a tag.
    EXPECT_EQ(refusal([&] { static_cast<void>(history.resolveDevice("E1B4:000000")); }),
              "no device E1B4:000000 in the history " + path);
}

}  // namespace
