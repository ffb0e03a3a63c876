// `ddhost monitor`: reads the measurement again and again, with the fewest
// read transactions, and shows it: on a terminal as a live screen with a
// trend of the primary value, elsewhere (or with --json) one line per
// reading; rows go to a CSV file on request. A reading the device does not
// give still has its line and its row, with empty values.
#pragma once

#include <CLI/CLI.hpp>
#include <iosfwd>
#include <optional>
#include <string>

#include "refhost/clock.hpp"
#include "refhost/component.hpp"
#include "tools/ddhost/device_commands.hpp"

namespace ddhost {

struct MonitorOptions {
    LinkOptions link;
    int address = 0;
    double intervalSeconds = 1.0;
    int count = 0;  // readings to take; 0: until Ctrl-C
    std::optional<std::string> csvFile;
    bool json = false;  // one JSON object per line, also on a terminal
    std::string language = "en";
    bool names = false;  // --names: variables by name alone in the lines
};

CLI::App* addMonitorCommand(CLI::App& app, MonitorOptions& options);

// Ends after the count or on SIGINT/SIGTERM. A reading the device does not
// answer is reported and the next one is tried at the interval. Returns
// false when the last reading went unanswered. The interval, the time stamps and the device
// session's waits run on `clock`.
bool monitorCommand(const refhost::Component& component, const MonitorOptions& options, std::ostream& out,
                    bool terminal, refhost::Clock clock = refhost::steadyClock());

}  // namespace ddhost
