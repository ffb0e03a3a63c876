// `ddhost monitor` end to end: a frozen simulated transmitter served over
// HART-IP, and a device that does not answer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <thread>

#include "sim/hart_ip_server.hpp"
#include "support/ddhost.hpp"
#include "support/device.hpp"
#include "support/scratch.hpp"

namespace {

// Splits on '\n' with getline: a trailing newline adds no empty last line, and empty text gives no
// lines.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// A simulated transmitter whose readings stay at their starting point, served over HART-IP.
class FrozenServer {
public:
    // Members are built in declaration order: host_ before device_, which uses host_.component,
    // and io_ before server_. Port 0 lets the system pick a free port, which url() reads back. The
    // thread runs io_ for the whole lifetime of the object.
    FrozenServer()
        : device_(host_.component, frozen()), server_(io_, device_, {"127.0.0.1", 0}, {}, sim::steadyClock()) {
        serving_ = std::thread([this] { io_.run(); });
    }
    // Copying and moving are deleted because the serving thread's lambda holds `this`.
    FrozenServer(const FrozenServer&) = delete;
    FrozenServer& operator=(const FrozenServer&) = delete;
    FrozenServer(FrozenServer&&) = delete;
    FrozenServer& operator=(FrozenServer&&) = delete;
    // The stop is posted onto io_ so that it runs on the serving thread; join then waits for run()
    // to return.
    ~FrozenServer() {
        asio::post(io_, [this] { server_.stop(); });
        serving_.join();
    }
    // The URL uses the port the server actually bound.
    [[nodiscard]] std::string url() const { return "hart-ip://127.0.0.1:" + std::to_string(server_.port()); }

private:
    // Fixed readings let the tests match exact values such as 12.00 mA and 7.00 pH.
    static sim::Options frozen() {
        sim::Options options;
        options.frozen = true;
        return options;
    }
    support::LoadedDevice host_;
    sim::Transmitter device_;
    asio::io_context io_;
    sim::HartIpServer server_;
    std::thread serving_;
};

// Millisecond timestamps: the UTC form ends in Z, and the local form ends in a signed offset such
// as +02:00.
const char* const utcPattern = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)";
const char* const localPattern = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d)";

TEST(DdhostMonitor, ReadsAFrozenDeviceAndAppendsCsvRows) {
    const support::ScratchDirectory files;
    const FrozenServer served;
    const auto url = served.url();
    const auto csv = (files / "ph.csv").string();

    // Three readings 0.05 s apart, also written to the CSV file.
    const auto first =
        support::runDdhost({"monitor", "--device", url, "--count", "3", "--interval", "0.05", "--csv", csv});
    ASSERT_EQ(first.status, 0) << first.err;
    // Not a terminal: one line per reading, values with their units and the status in words.
    const std::regex reading(
        R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z  AO1 \(meas_analog_value\) 12\.00 mA  )"
        R"(Meas\.value \(manu_meas_value_main\) 7\.00 pH  Temperature \(manu_meas_value_temperature\) 25\.0 degC  )"
        R"(PV % rnge \(meas_percent_range\) 50\.00 %  status: .+)");
    const auto shown = linesOf(first.out);
    ASSERT_EQ(shown.size(), 3U) << first.out;
    for (const auto& line : shown) {
        EXPECT_TRUE(std::regex_match(line, reading)) << line;
    }

    // The second run names the same CSV file, so its rows are appended after the first run's rows.
    const auto second =
        support::runDdhost({"monitor", "--device", url, "--count", "2", "--interval", "0.05", "--csv", csv});
    ASSERT_EQ(second.status, 0) << second.err;
    const auto rows = linesOf(support::readWholeFile(csv));
    // 1 header + 3 rows from the first run + 2 from the second = 6, so the header was not written
    // again.
    ASSERT_EQ(rows.size(), 6U) << "one header, then a row per reading of both runs";
    EXPECT_EQ(rows[0],
              "time,local_time,meas_analog_value,meas_analog_value_unit,manu_meas_value_main,manu_meas_value_main_unit,"
              "manu_meas_value_temperature,manu_meas_value_temperature_unit,meas_percent_range,"
              "meas_percent_range_unit,device_status,status");
    // In the CSV the values have one decimal (12.0, not 12.00 as on screen), device_status is a
    // bare integer, and the status text comes last.
    const std::regex row(std::string(utcPattern) + "," + localPattern +
                         R"(,12\.0,mA,7\.0,pH,25\.0,degC,50\.0,%,\d+,.+)");
    for (std::size_t i = 1; i < rows.size(); ++i) {
        EXPECT_TRUE(std::regex_match(rows[i], row)) << rows[i];
    }
}

// --json: one object a line, every value as JSON holds it, the time in UTC and in the host's zone.
TEST(DdhostMonitor, PrintsOneJsonObjectPerReading) {
    const FrozenServer served;
    // Two hours east of UTC (POSIX counts the other way), so that the local time differs from UTC.
    ASSERT_EQ(setenv("TZ", "TWO-2", 1), 0);
    // TZ is set only for this run and removed right after, so later tests see the host's own zone.
    const auto outcome = support::runDdhost(
        {"monitor", "--device", served.url(), "--count", "2", "--interval", "0.05", "--json", "--lang", "de"});
    ASSERT_EQ(unsetenv("TZ"), 0);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const auto lines = linesOf(outcome.out);
    ASSERT_EQ(lines.size(), 2U) << outcome.out;
    for (const auto& line : lines) {
        const auto reading = nlohmann::json::parse(line);
        EXPECT_EQ(reading["values"]["meas_analog_value"], 12.0) << line;
        EXPECT_EQ(reading["values"]["manu_meas_value_main"], 7.0) << line;
        EXPECT_EQ(reading["units"]["meas_analog_value"], "mA") << line;
        EXPECT_TRUE(reading["device_status"].is_number()) << line;
        EXPECT_TRUE(reading["status"].is_string()) << line;
        const auto utc = reading["time"].get<std::string>();
        const auto local = reading["local_time"].get<std::string>();
        ASSERT_TRUE(std::regex_match(utc, std::regex(utcPattern))) << utc;
        ASSERT_TRUE(std::regex_match(local, std::regex(localPattern))) << local;
        // The last six characters are the offset, "+02:00".
        EXPECT_EQ(local.substr(local.size() - 6), "+02:00") << local;
        // Characters 11 and 12 of "YYYY-MM-DDTHH..." are the hour. The % 24 wraps the sum, so 23
        // in UTC becomes 1 in local time; the date is not compared.
        const auto hour = [](const std::string& stamp) { return std::stoi(stamp.substr(11, 2)); };
        EXPECT_EQ(hour(local), (hour(utc) + 2) % 24) << utc << " " << local;
        // substr(13, 10) is ":MM:SS.mmm", which the zone shift must not change.
        EXPECT_EQ(local.substr(13, 10), utc.substr(13, 10)) << "minutes, seconds and milliseconds agree";
    }
}

TEST(DdhostMonitor, SaysWhenTheDeviceDoesNotAnswerAndKeepsTrying) {
    const support::ScratchDirectory files;
    const auto csv = (files / "silent.csv").string();
    // No --device is given, and the messages name "sim"; nothing answers at address 5. With a 20
    // ms timeout and --retries 1, each reading makes exactly one try.
    const auto silent = support::runDdhost({"monitor", "--address", "5", "--timeout", "20", "--retries", "1", "--count",
                                            "3", "--interval", "0.05", "--csv", csv});
    EXPECT_EQ(silent.status, 1) << "the last reading went unanswered";
    const auto lines = linesOf(silent.out);
    ASSERT_EQ(lines.size(), 3U) << silent.out;
    for (const auto& line : lines) {
        // Each line carries this text after its timestamp, naming the address, the command, the
        // transaction and the retry interval.
        EXPECT_NE(line.find("  no answer from sim address 5 to command 0 (transaction 0) after 1 try; trying "
                            "again every 0.05 s"),
                  std::string::npos)
            << line;
    }
    // Every reading has its row, its fields empty, so that the gaps show in a plot of the file.
    const auto rows = linesOf(support::readWholeFile(csv));
    // 1 header + 3 readings = 4, so failed readings are not dropped.
    ASSERT_EQ(rows.size(), 4U) << support::readWholeFile(csv);
    // After the two times come ten commas: nine empty fields (the eight value and unit columns
    // plus device_status), then the status column with the reason.
    const std::regex emptyRow(std::string(utcPattern) + "," + localPattern +
                              ",,,,,,,,,,not read: no answer from sim address 5 to command 0 .+");
    for (std::size_t i = 1; i < rows.size(); ++i) {
        EXPECT_TRUE(std::regex_match(rows[i], emptyRow)) << rows[i];
    }

    // In --json mode the values and device_status are null, and an "error" field carries the
    // reason.
    const auto json = support::runDdhost(
        {"monitor", "--address", "5", "--timeout", "20", "--retries", "1", "--count", "2", "--json"});
    EXPECT_EQ(json.status, 1);
    const auto jsonLines = linesOf(json.out);
    ASSERT_EQ(jsonLines.size(), 2U) << json.out;
    for (const auto& line : jsonLines) {
        const auto reading = nlohmann::json::parse(line);
        EXPECT_TRUE(reading["values"]["meas_analog_value"].is_null()) << line;
        EXPECT_TRUE(reading["device_status"].is_null()) << line;
        EXPECT_NE(reading["error"].get<std::string>().find("no answer from sim address 5"), std::string::npos) << line;
    }
}

TEST(DdhostMonitor, RefusesBadOptions) {
    // A zero interval, a negative count and an unsupported URL scheme are each refused as usage
    // errors, with status 2.
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"monitor", "--interval", "0"}, {"monitor", "--count", "-1"}, {"monitor", "--device", "ftp://x"}}) {
        EXPECT_EQ(support::runDdhost(arguments).status, 2) << arguments.back();
    }
}

}  // namespace
