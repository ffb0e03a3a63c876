/*
 * Reads a device's status and shows it once, or again and again while watching. StatusScreen opens
 * the device in its own prepared session and wraps a DeviceStatus, turning its rows and set bits
 * into aligned text and passing its JSON through. statusCommand prints one refresh, or with
 * --watch loops through refresh, print and waitFor until a stop is asked for. While watching, a
 * refresh that fails on the device or the link is shown and retried, rather than ending the
 * command.
 */
#include "tools/ddhost/status_command.hpp"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <nlohmann/json.hpp>
#include <ostream>

#include "config/device_status.hpp"
#include "connect/device_url.hpp"
#include "refhost/display.hpp"
#include "refhost/interruption.hpp"

namespace ddhost {

namespace {

using json = nlohmann::ordered_json;

// The session with every item described, before the device's values arrive in it.
refhost::Session& prepared(refhost::Session& session) {
    // Hands back the same session so that it can be prepared inside StatusScreen's initializer
    // list, before opened_ uses it.
    prepare(session);
    return session;
}

// The status of the device the options name, and its text screen.
class StatusScreen {
public:
    // Members are built in declaration order (session_, opened_, status_), and this list relies on
    // it: opened_ needs the prepared session_, and status_ needs both. Link messages during
    // opening go to std::cerr.
    StatusScreen(const refhost::Component& component, const StatusOptions& options, refhost::Clock clock)
        : session_(component),
          opened_(options.link, options.address, component, prepared(session_), std::cerr, std::move(clock)),
          status_(session_, opened_.device(), options.language, devicelink::parseDeviceUrl(options.link.device).text,
                  options.address) {}

    void refresh() { status_.refresh(); }
    [[nodiscard]] json asJson() { return status_.asJson(); }
    [[nodiscard]] const std::string& url() const { return status_.url(); }
    [[nodiscard]] bool read() const { return status_.read(); }

    // Headings are padded to the widest one plus two spaces: with widths 5 and 9, the shorter gets
    // 6 spaces and the longer 2, so the values line up.
    void print(std::ostream& out) {
        const auto rows = status_.rows();
        std::size_t width = 0;
        for (const auto& row : rows) {
            width = std::max(width, row.heading.size());
        }
        out << status_.deviceName() << "\n";
        for (const auto& [heading, value] : rows) {
            out << "  " << heading << std::string(width - heading.size() + 2, ' ') << value << "\n";
        }
        const auto bits = status_.setBits();
        if (bits.empty()) {
            out << "Status: no status bit set\n";
            return;
        }
        out << "Status:\n";
        // Bits are grouped in the order of refhost::severities, and each severity's title is
        // printed once, only when at least one of its bits is set.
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

private:
    refhost::Session session_;
    OpenedDevice opened_;
    refhost::DeviceStatus status_;
};

// Whether a stop was asked for (Ctrl-C), without ending anything.
bool stopAsked() {
    // stopPoint throws Interrupted when a stop is pending; catching it here turns that into a
    // boolean without unwinding the caller.
    try {
        refhost::stopPoint();
        return false;
    } catch (const refhost::Interrupted&) {
        return true;
    }
}

}  // namespace

// With 120 ms, it sleeps 50, 50 and then 20 ms, checking for a stop before each sleep. It returns
// true at the deadline and false as soon as a stop is seen, even before the first sleep.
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

CLI::App* addStatusCommand(CLI::App& app, StatusOptions& options) {
    auto* status = app.add_subcommand(
        "status", "the device at a glance: identity, measurement, range, mode, access and every status bit set");
    status->footer("Example: ddhost status --device hart-ip://127.0.0.1 --watch");
    addLinkOptions(*status, options.link);
    addAddressOption(*status, options.address);
    addLanguageOption(*status, options.language);
    status->add_flag("--json", options.json, "print the status as JSON (format 1); with --watch one object a line");
    auto* watch = status->add_flag("--watch", options.watch, "stay and refresh until Ctrl-C");
    // The interval is accepted only with --watch and only from 0.1 s to a day.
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
    // Signals become stop requests only for a watch; a single read ends by itself.
    refhost::stopOnSignals();
    // Seconds become whole milliseconds; for example, 0.25 becomes 250, and duration_cast
    // truncates any remainder.
    const auto interval =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::duration<double>(options.intervalSeconds));
    // The screen is cleared and redrawn in place only for text on a terminal; JSON and pipes get
    // output appended line by line.
    const bool redraw = terminal && !options.json;
    do {
        std::string problem;
        try {
            // Interrupted leaves the loop at once; device and link errors are kept as text, so the
            // watch goes on.
            screen.refresh();
        } catch (const refhost::Interrupted&) {
            break;
        } catch (const refhost::DeviceError& error) {
            problem = error.what();
        } catch (const devicelink::LinkError& error) {
            problem = error.what();
        }
        if (options.json) {
            // After a failure, the JSON line carries the format, the device URL and the error in
            // place of values, still one object per line.
            out << (problem.empty() ? screen.asJson()
                                    : json{{"format", 1}, {"device", screen.url()}, {"error", problem}})
                       .dump()
                << "\n";
        } else {
            if (redraw) {
                // ANSI cursor home, then clear to the end of the screen.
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
    // Clears the pending stop, so it does not outlast the command once the command ends normally.
    refhost::clearStopRequest();
}

}  // namespace ddhost
