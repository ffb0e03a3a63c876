/*
 * Finds every device of a fleet by giving each gateway its own thread, session and link, all
 * running at once. Each thread times how long its link takes to open. That time, with any timeout
 * or tries the file gave, picks the scan policy under which scanAddresses walks the gateway's
 * addresses. Found devices and gateway failures reach the report callbacks under one shared mutex,
 * so those calls never overlap. A failing gateway ends only its own scan, while an interruption is
 * remembered and thrown once every thread has been joined.
 */
#include "fleet/fleet_scan.hpp"

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <ostream>
#include <thread>
#include <vector>

#include "connect/device_url.hpp"
#include "connect/opened_device.hpp"
#include "connect/scan_timing.hpp"
#include "device/scan.hpp"
#include "hart/bytes.hpp"
#include "refhost/display.hpp"
#include "refhost/interruption.hpp"

namespace fleet {

namespace {

// The manufacturer id goes into the high byte and the device type into the low byte of the key's
// first field.
constexpr int typeBits = 8;

}  // namespace

DeviceKey keyOf(const refhost::DeviceIdentity& identity) {
    // Example: manufacturer id 0x26 and device type 0x05 give 0x2605. The device id is widened
    // into the second field unchanged.
    return {static_cast<std::uint16_t>((identity.manufacturerId << typeBits) | identity.deviceType),
            static_cast<std::uint32_t>(identity.deviceId)};
}

IdentityNames identityNames(refhost::Session& session, const refhost::DeviceIdentity& identity,
                            const std::string& language) {
    // Looks up the text the description gives this value of the named variable in `language`.
    // Where the description has no text, the value is written as two-digit hex, so 17 becomes the
    // "0x11" form.
    const auto named = [&](const std::string& variable, std::int32_t value) {
        auto text = refhost::entryText(*session.describeVariable(variable), refhost::Variant(value), language);
        return text.empty() ? hart::hexNumber(static_cast<std::uint32_t>(value), 2) : text;
    };
    return {named("manufacturer_id", identity.manufacturerId), named("device_type", identity.deviceType)};
}

void scanFleet(const refhost::Component& component, const FleetPlan& plan, const std::string& language,
               const FleetScanReport& report) {
    // The mutex makes the callbacks run one at a time across threads. The atomic flag can be set
    // by any gateway's thread.
    std::mutex reporting;
    std::atomic<bool> interrupted{false};
    const auto scanGateway = [&](const Gateway& gateway) {
        try {
            refhost::Session session(component);
            devicelink::prepare(session);
            // A stream with no buffer: whatever the link writes to it is dropped.
            std::ostream nowhere(nullptr);
            // The time taken to build the link is measured so the scan can wait per address in
            // proportion to how slowly the link answers.
            const auto start = std::chrono::steady_clock::now();
            devicelink::Link link(gateway.link, component, session, nowhere);
            const auto opening =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            // Only a timeout or tries the file actually gave are passed on. Otherwise nullopt
            // leaves the choice to scanPolicy, which goes by the URL kind and the opening time.
            const auto policy = refhost::scanPolicy(
                devicelink::parseDeviceUrl(gateway.link.device).kind, opening,
                gateway.timeoutGiven ? std::optional(std::chrono::milliseconds(gateway.link.timeoutMs)) : std::nullopt,
                gateway.retriesGiven ? std::optional(gateway.link.retries) : std::nullopt);
            refhost::ScanProgress progress;
            // Runs on this gateway's thread. The names are looked up in this thread's own session
            // before the lock is taken, so only the report call itself waits for other gateways.
            progress.found = [&](const refhost::FoundDevice& found) {
                const ScannedDevice device{.gateway = gateway.name,
                                           .url = gateway.link.device,
                                           .address = found.address,
                                           .tag = found.tag,
                                           .tagNote = found.note,
                                           .names = identityNames(session, found.identity, language),
                                           .key = keyOf(found.identity),
                                           .matches = found.described};
                const std::scoped_lock lock(reporting);
                if (report.found) {
                    report.found(device);
                }
            };
            // The result is not needed because each device was already reported through
            // progress.found as it turned up.
            static_cast<void>(refhost::scanAddresses(session, link.transport(), gateway.addresses, policy, progress));
        } catch (const refhost::Interrupted&) {
            // An interruption is not reported as a gateway failure; it is thrown after every
            // thread has finished.
            interrupted = true;
        } catch (const std::exception& error) {
            const std::scoped_lock lock(reporting);
            if (report.failed) {
                report.failed(gateway.name, error.what());
            }
        }
    };
    std::vector<std::jthread> threads;
    threads.reserve(plan.gateways.size());
    for (const auto& gateway : plan.gateways) {
        // std::cref hands each thread a reference to the plan's gateway rather than a copy.
        threads.emplace_back(scanGateway, std::cref(gateway));
    }
    // Destroying the jthreads joins them all. This happens before `interrupted` is read and before
    // the mutex and the lambda's captures go out of scope.
    threads.clear();
    if (interrupted) {
        throw refhost::Interrupted();
    }
}

}  // namespace fleet
