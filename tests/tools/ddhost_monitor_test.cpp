// `ddhost monitor` end to end: a frozen simulated transmitter served over
// HART-IP, and a device that does not answer.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <thread>

#include "sim/hart_ip_server.hpp"
#include "support/ddhost.hpp"
#include "support/device.hpp"
#include "support/scratch.hpp"

namespace {

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST(DdhostMonitor, ReadsAFrozenDeviceAndAppendsCsvRows) {
    const support::ScratchDirectory files;
    support::LoadedDevice host;
    sim::Options options;
    options.frozen = true;
    sim::Transmitter device(host.component, options);
    asio::io_context io;
    sim::HartIpServer server(io, device, {"127.0.0.1", 0}, {}, sim::steadyClock());
    std::thread serving([&] { io.run(); });
    const auto url = "hart-ip://127.0.0.1:" + std::to_string(server.port());
    const auto csv = (files / "ph.csv").string();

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

    const auto second =
        support::runDdhost({"monitor", "--device", url, "--count", "2", "--interval", "0.05", "--csv", csv});
    ASSERT_EQ(second.status, 0) << second.err;
    const auto rows = linesOf(support::readWholeFile(csv));
    ASSERT_EQ(rows.size(), 6U) << "one header, then a row per reading of both runs";
    EXPECT_EQ(rows[0],
              "time,meas_analog_value,meas_analog_value_unit,manu_meas_value_main,manu_meas_value_main_unit,"
              "manu_meas_value_temperature,manu_meas_value_temperature_unit,meas_percent_range,"
              "meas_percent_range_unit,device_status,status");
    const std::regex row(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z,12\.0,mA,7\.0,pH,25\.0,degC,50\.0,%,\d+,.+)");
    for (std::size_t i = 1; i < rows.size(); ++i) {
        EXPECT_TRUE(std::regex_match(rows[i], row)) << rows[i];
    }
    asio::post(io, [&] { server.stop(); });
    serving.join();
}

TEST(DdhostMonitor, SaysWhenTheDeviceDoesNotAnswerAndKeepsTrying) {
    const support::ScratchDirectory files;
    const auto csv = (files / "silent.csv").string();
    const auto silent = support::runDdhost({"monitor", "--address", "5", "--timeout", "20", "--retries", "1", "--count",
                                            "3", "--interval", "0.05", "--csv", csv});
    EXPECT_EQ(silent.status, 1) << "the last reading went unanswered";
    const auto lines = linesOf(silent.out);
    ASSERT_EQ(lines.size(), 3U) << silent.out;
    for (const auto& line : lines) {
        EXPECT_NE(line.find("  no answer from sim address 5 to command 0 (transaction 0) after 1 try; trying "
                            "again every 0.05 s"),
                  std::string::npos)
            << line;
    }
    EXPECT_EQ(support::readWholeFile(csv), "") << "no reading, no row";
}

TEST(DdhostMonitor, RefusesBadOptions) {
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"monitor", "--interval", "0"}, {"monitor", "--count", "-1"}, {"monitor", "--device", "ftp://x"}}) {
        EXPECT_EQ(support::runDdhost(arguments).status, 2) << arguments.back();
    }
}

}  // namespace
