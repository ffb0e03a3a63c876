// Polling a fleet: every device of every gateway, the gateways side by side
// (a thread and a link each), the devices behind one gateway one at a time.
//
// Per device: the first time it is seen its configuration is uploaded; from
// then on a status poll every `status` interval (the device status, the
// transmitter status when the device announces some, and the measured
// values, in the fewest transactions) raises and clears alarms as status bits
// come and go, and every `configuration` interval the tag is read again. A
// configuration is uploaded again when the device reports a change: its
// "configuration changed" bit (reset with command 38 before the upload, so
// that a change made while it runs is seen at the next poll) or another tag.
//
// A device that stops answering is reported silent once and tried again
// with back-off (the status interval, doubling up to `longestBackOff`); a
// gateway whose link drops makes all its devices silent and is opened again
// with the same back-off. Addresses where no device answered are asked again
// every configuration interval.
//
// Time is the clock's: poll() does what is due at its `now`, and a test moves
// it on. Events go to every sink, one call at a time.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "fleet/fleet_events.hpp"
#include "fleet/fleet_file.hpp"
#include "refhost/clock.hpp"
#include "refhost/component.hpp"

namespace fleet {

struct PollerOptions {
    std::string language = "en";  // of the alarms' texts and the names of makes and types
    Time origin;                  // the wall time at the clock's zero: events are stamped origin + now
    std::chrono::milliseconds longestBackOff{std::chrono::minutes(5)};
};

// What polling cost so far.
struct PollCounts {
    long statusPolls = 0;
    long uploads = 0;
    long transactions = 0;  // of the devices' sessions, command 0 and retries' requests counted once
};

class Poller {
public:
    Poller(const refhost::Component& component, FleetPlan plan, refhost::Clock clock, std::vector<FleetEvents*> sinks,
           PollerOptions options = {});
    Poller(const Poller&) = delete;
    Poller& operator=(const Poller&) = delete;
    Poller(Poller&&) = delete;
    Poller& operator=(Poller&&) = delete;
    ~Poller();

    // Does everything due at the clock's now, each gateway on its own thread. A stop asked for
    // (refhost/interruption.hpp) ends each gateway at its next exchange; then this throws Interrupted.
    void poll();
    // When something is due next, on the clock.
    [[nodiscard]] std::chrono::milliseconds nextDue() const;
    [[nodiscard]] PollCounts counts() const;

private:
    struct GatewayState;
    struct Member;
    class Events;

    void serviceGateway(GatewayState& gateway);
    bool openLink(GatewayState& gateway, std::chrono::milliseconds now);
    void dropLink(GatewayState& gateway, std::chrono::milliseconds now);
    void probe(GatewayState& gateway, std::chrono::milliseconds now);
    void serviceMember(GatewayState& gateway, Member& member, std::chrono::milliseconds now);
    void greet(GatewayState& gateway, Member& member);
    void statusPoll(Member& member);
    void checkConfiguration(Member& member);
    void upload(Member& member);
    void fallSilent(Member& member, std::chrono::milliseconds now);
    [[nodiscard]] Time at() const;

    const refhost::Component& component_;
    FleetPlan plan_;
    refhost::Clock clock_;
    PollerOptions options_;
    std::unique_ptr<Events> events_;
    std::vector<std::unique_ptr<GatewayState>> gateways_;
    std::atomic<long> statusPolls_{0};
    std::atomic<long> uploads_{0};
};

}  // namespace fleet
