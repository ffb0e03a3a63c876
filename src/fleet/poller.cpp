/*
 * Keeps a fleet under continuous watch: each poll() call services every gateway on its own thread
 * and returns once all are done, and nextDue tells the caller when anything is next due. For each
 * gateway the link is opened, with a growing back-off when that fails. Addresses with no known
 * device are probed once per configuration period. Every known device is greeted when it is not
 * answering, has its configuration uploaded once, gets a status poll each status period and a
 * configuration check each configuration period. Losing the link silences every device on it,
 * while a device error silences only that device under its own back-off. Events go to all sinks
 * through one lock.
 */
#include "fleet/poller.hpp"

#include <algorithm>
#include <array>
#include <exception>
#include <map>
#include <ostream>
#include <set>
#include <string_view>
#include <thread>

#include "config/dataset.hpp"
#include "config/upload.hpp"
#include "connect/device_url.hpp"
#include "connect/opened_device.hpp"
#include "connect/scan_timing.hpp"
#include "fleet/fleet_scan.hpp"
#include "refhost/display.hpp"
#include "refhost/interruption.hpp"
#include "refhost/read_plan.hpp"
#include "refhost/status_severity.hpp"

namespace fleet {

namespace {

using std::chrono::milliseconds;

// What a status poll reads, by this description's names: the device status, and the measurement.
constexpr std::string_view deviceStatusVariable = "device_status";
// Each status poll reads these where a plain read carries them. A reading is reported only for
// those the device actually gave in that poll.
constexpr std::array<std::string_view, 4> measuredVariables{"manu_meas_value_main", "manu_meas_value_temperature",
                                                            "meas_analog_value", "meas_percent_range"};
constexpr std::string_view tagVariable = "tag";

// The configuration-changed bit is never reported as an alarm; it triggers an upload instead. The
// "more status" bit makes a status poll also read the extra status variables.
constexpr std::uint8_t configurationChangedBit = 0x40;
constexpr std::uint8_t moreStatusBit = 0x10;  // command 48 has something to say
// Sent before an upload when the status shows a configuration change, provided the codec has a
// transaction for this command.
constexpr int commandResetConfigurationChanged = 38;

// A variable with no numeric value reads as 0. The cast keeps only the low byte.
std::uint8_t byteOf(refhost::Session& session, const std::string& name) {
    return static_cast<std::uint8_t>(session.variable(name).value.number().value_or(0));
}

// The variables a plain read the device understands carries, of those asked for.
std::set<std::string> readable(const refhost::DeviceSession& device, const std::set<std::string>& names) {
    // Gathers everything any plain read carries and intersects it with `names`, so plans never ask
    // for variables the device cannot answer. The result is empty when none match.
    std::set<std::string> carried;
    for (const auto* read : device.plainReads()) {
        carried.merge(refhost::carriedVariables(*read));
    }
    std::set<std::string> wanted;
    std::set_intersection(names.begin(), names.end(), carried.begin(), carried.end(),
                          std::inserter(wanted, wanted.end()));
    return wanted;
}

// The first back-off is `first`, and each later one doubles up to `longest`. Example: with a 10 s
// status period and a 300 s longest, the waits are 10, 20, 40, 80, 160, 300, 300 s.
milliseconds doubled(milliseconds backOff, milliseconds first, milliseconds longest) {
    return backOff == milliseconds(0) ? first : std::min(backOff * 2, longest);
}

}  // namespace

// The sinks, told one event at a time whichever gateway's thread reports it.
class Poller::Events {
public:
    explicit Events(std::vector<FleetEvents*> sinks) : sinks_(std::move(sinks)) {}

    template <typename Call>
    void tell(const Call& call) {
        // The lock is held across every sink, so all sinks finish one event before another
        // thread's event begins.
        const std::scoped_lock lock(mutex_);
        for (auto* sink : sinks_) {
            call(*sink);
        }
    }

private:
    std::mutex mutex_;
    std::vector<FleetEvents*> sinks_;
};

// One per address where a device answered a probe. It stays in the map while the device is silent,
// so the address is retried by greeting instead of being probed again.
struct Poller::Member {
    std::uint8_t address = 0;
    // Owns the device's variable values. The formatter and the device session are built on it.
    std::unique_ptr<refhost::Session> values;
    std::unique_ptr<refhost::ValueFormatter> formatter;
    std::unique_ptr<refhost::DeviceSession> device;  // none while the gateway's link is down
    bool planned = false;                            // the plans below are of this device session
    bool known = false;                              // greeted at least once: the key is its own
    DeviceKey key;
    std::string tag;
    bool answering = false;  // seen, and not silent since
    bool uploaded = false;   // its configuration went out at least once
    std::set<Alarm> alarms;
    std::vector<const refhost::DescribedTransaction*> statusPlan;
    std::vector<const refhost::DescribedTransaction*> moreStatusPlan;
    std::vector<std::string> moreStatusNames;
    std::vector<const refhost::DescribedTransaction*> tagPlan;
    // The next* times are on the poller's clock, in milliseconds.
    milliseconds nextStatus{0};
    milliseconds nextCheck{0};
    milliseconds nextTry{0};
    milliseconds backOff{0};
};

// Each gateway's state is touched only by its own thread during a poll.
struct Poller::GatewayState {
    GatewayState(const refhost::Component& component, const Gateway& gateway) : plan(gateway), linkSession(component) {
        devicelink::prepare(linkSession);
    }

    // Refers into the poller's plan_, which lives as long as the poller does.
    const Gateway& plan;
    refhost::Session linkSession;  // the link's, and the probes' of addresses where no device is known
    std::ostream nowhere{nullptr};
    std::unique_ptr<devicelink::Link> link;
    refhost::RetryPolicy probePolicy;
    // After the link: the devices' sessions on it go first.
    std::map<std::uint8_t, std::unique_ptr<Member>> members;
    milliseconds nextOpen{0};
    milliseconds backOff{0};
    milliseconds nextProbe{0};
    // Set by the gateway's thread; read and cleared by poll() after every thread has joined.
    bool interrupted = false;
};

// Builds one state per gateway, each with a link session of its own. No link is opened here:
// nextOpen starts at 0, so the first poll tries every gateway.
Poller::Poller(const refhost::Component& component, FleetPlan plan, refhost::Clock clock,
               std::vector<FleetEvents*> sinks, PollerOptions options)
    : component_(component),
      plan_(std::move(plan)),
      clock_(std::move(clock)),
      options_(std::move(options)),
      events_(std::make_unique<Events>(std::move(sinks))) {
    for (const auto& gateway : plan_.gateways) {
        gateways_.push_back(std::make_unique<GatewayState>(component_, gateway));
    }
}

Poller::~Poller() = default;

// Event times are the clock's reading offset by options_.origin.
Time Poller::at() const { return options_.origin + clock_.now(); }

void Poller::poll() {
    // Each slot belongs to one gateway, so threads store their failures without locking.
    std::vector<std::exception_ptr> failures(gateways_.size());
    {
        // The jthreads join at the end of this block, so the failures and interrupted flags are
        // read only after every gateway is done.
        std::vector<std::jthread> threads;
        threads.reserve(gateways_.size());
        for (std::size_t index = 0; index < gateways_.size(); ++index) {
            threads.emplace_back([this, index, &failures] {
                try {
                    serviceGateway(*gateways_[index]);
                } catch (...) {
                    failures[index] = std::current_exception();
                }
            });
        }
    }
    // Only the first stored failure, in gateway order, is thrown, and the interrupted flags are
    // then left as they are.
    for (const auto& failure : failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
    // Every flag is cleared, even once one is found set, so the next poll starts fresh.
    bool interrupted = false;
    for (auto& gateway : gateways_) {
        interrupted = interrupted || gateway->interrupted;
        gateway->interrupted = false;
    }
    if (interrupted) {
        throw refhost::Interrupted();
    }
}

// A gateway without a link contributes only its reopen time. A linked gateway adds its probe time
// only while some address has no member. Each member contributes its earlier of status and check
// times when answering, or otherwise its retry time. With no gateways, the maximum duration is
// returned.
milliseconds Poller::nextDue() const {
    auto next = milliseconds::max();
    for (const auto& gateway : gateways_) {
        if (!gateway->link) {
            next = std::min(next, gateway->nextOpen);
            continue;
        }
        if (gateway->members.size() < gateway->plan.addresses.size()) {
            next = std::min(next, gateway->nextProbe);
        }
        for (const auto& [address, member] : gateway->members) {
            next =
                std::min(next, member->answering ? std::min(member->nextStatus, member->nextCheck) : member->nextTry);
        }
    }
    return next;
}

PollCounts Poller::counts() const { return {statusPolls_.load(), uploads_.load()}; }

void Poller::serviceGateway(GatewayState& gateway) {
    // A single `now` is used for all scheduling in this pass.
    const auto now = clock_.now();
    try {
        if (!gateway.link && !openLink(gateway, now)) {
            return;
        }
        // openLink sets nextProbe to now, so a freshly opened link probes straight away.
        if (now >= gateway.nextProbe) {
            probe(gateway, now);
            gateway.nextProbe = now + plan_.poll.configuration;
        }
        for (auto& [address, member] : gateway.members) {
            serviceMember(gateway, *member, now);
        }
    } catch (const refhost::LinkLost&) {
        dropLink(gateway, now);
    } catch (const devicelink::LinkError&) {
        dropLink(gateway, now);
    } catch (const refhost::Interrupted&) {
        gateway.interrupted = true;
    }
}

// Returns false while the back-off has not yet elapsed, or when opening fails.
bool Poller::openLink(GatewayState& gateway, milliseconds now) {
    if (now < gateway.nextOpen) {
        return false;
    }
    try {
        const auto start = clock_.now();
        gateway.link = std::make_unique<devicelink::Link>(gateway.plan.link, component_, gateway.linkSession,
                                                          gateway.nowhere, clock_);
        const auto& plan = gateway.plan;
        gateway.probePolicy =
            refhost::scanPolicy(devicelink::parseDeviceUrl(plan.link.device).kind, clock_.now() - start,
                                plan.timeoutGiven ? std::optional(milliseconds(plan.link.timeoutMs)) : std::nullopt,
                                plan.retriesGiven ? std::optional(plan.link.retries) : std::nullopt);
    } catch (const refhost::Interrupted&) {
        throw;
    } catch (const std::exception&) {
        // Unreachable, or refused: tried again after the back-off, as a link that dropped.
        dropLink(gateway, now);
        return false;
    }
    // Known members get device sessions on the new transport and are greeted in this same pass.
    // They are replanned because their old plans belonged to the previous session.
    for (auto& [address, member] : gateway.members) {
        member->device = std::make_unique<refhost::DeviceSession>(*member->values, gateway.link->transport(), address,
                                                                  devicelink::retryPolicy(gateway.plan.link), clock_);
        member->planned = false;
        member->nextTry = now;
        member->backOff = milliseconds(0);
    }
    gateway.backOff = milliseconds(0);
    gateway.nextProbe = now;
    return true;
}

void Poller::dropLink(GatewayState& gateway, milliseconds now) {
    for (auto& [address, member] : gateway.members) {
        // A silent event is sent only for members that were answering.
        if (member->answering) {
            const auto& key = member->key;
            events_->tell([&](FleetEvents& sink) { sink.deviceSilent(key, at()); });
        }
        member->answering = false;
        // The device sessions, which were built on the link's transport, are released before the
        // link itself.
        member->device.reset();
    }
    gateway.link.reset();
    // The gateway's back-off starts from the status period.
    gateway.backOff = doubled(gateway.backOff, plan_.poll.status, options_.longestBackOff);
    gateway.nextOpen = now + gateway.backOff;
}

void Poller::probe(GatewayState& gateway, milliseconds now) {
    for (const auto address : gateway.plan.addresses) {
        if (gateway.members.contains(address)) {
            continue;
        }
        {
            // The probe uses the gateway's shared session and the scan-timed policy, and is
            // destroyed before any member is created. A DeviceError means no device answers at
            // that address.
            refhost::DeviceSession probing(gateway.linkSession, gateway.link->transport(), address, gateway.probePolicy,
                                           clock_);
            try {
                probing.connect();
            } catch (const refhost::LinkLost&) {
                throw;
            } catch (const refhost::DeviceError&) {
                continue;
            }
        }
        auto member = std::make_unique<Member>();
        member->address = address;
        // A found device gets its own session and formatter, plus a device session that uses the
        // link's retry policy rather than the probe policy.
        member->values = std::make_unique<refhost::Session>(component_);
        devicelink::prepare(*member->values);
        member->formatter = std::make_unique<refhost::ValueFormatter>(*member->values, options_.language);
        member->device = std::make_unique<refhost::DeviceSession>(*member->values, gateway.link->transport(), address,
                                                                  devicelink::retryPolicy(gateway.plan.link), clock_);
        // Probing runs before the member loop in serviceGateway, so a new member is greeted in the
        // same pass.
        member->nextTry = now;
        gateway.members.emplace(address, std::move(member));
    }
}

void Poller::serviceMember(GatewayState& gateway, Member& member, milliseconds now) {
    try {
        if (!member.answering) {
            if (now < member.nextTry) {
                return;
            }
            // Greeting sets nextStatus to now, so the first status poll follows at once.
            greet(gateway, member);
            member.nextStatus = now;
            member.nextCheck = now + plan_.poll.configuration;
        }
        // A device that has never been uploaded is uploaded on its first answering pass, and the
        // configuration check is pushed one period later.
        if (!member.uploaded) {
            upload(member);
            member.nextCheck = now + plan_.poll.configuration;
        }
        if (now >= member.nextStatus) {
            statusPoll(member);
            member.nextStatus = now + plan_.poll.status;
        }
        if (now >= member.nextCheck) {
            checkConfiguration(member);
            member.nextCheck = now + plan_.poll.configuration;
        }
    } catch (const refhost::LinkLost&) {
        // A lost link goes up to serviceGateway, which drops the whole gateway. A device error
        // silences only this member.
        throw;
    } catch (const refhost::DeviceError&) {
        fallSilent(member, now);
    }
}

// Command 0 and the tag: who the device is. Another device at the address starts afresh.
void Poller::greet(GatewayState& gateway, Member& member) {
    auto& device = *member.device;
    device.connect();
    const auto key = keyOf(device.identity());
    // On the first greeting, or when a different device now answers at this address, the previous
    // device's upload flag, alarms and plans are all discarded.
    if (!member.known || key != member.key) {
        member.known = true;
        member.key = key;
        member.uploaded = false;
        member.alarms.clear();
        member.planned = false;
    }
    // The plans point into the device session's codec: made again for each session.
    if (!member.planned) {
        member.planned = true;
        // The status plan covers device_status, the measured variables, and any unit variable the
        // formatter pairs with them.
        std::set<std::string> statusNames{std::string(deviceStatusVariable)};
        for (const auto name : measuredVariables) {
            statusNames.emplace(name);
            if (const auto unit = member.formatter->unitVariables().find(std::string(name));
                unit != member.formatter->unitVariables().end()) {
                statusNames.insert(unit->second);
            }
        }
        member.statusPlan = device.readPlan(readable(device, statusNames));
        std::set<std::string> moreNames;
        // Takes the status variables other than device_status that the device can read. readPlan
        // is not called when that set is empty.
        for (const auto name : refhost::statusVariables()) {
            if (name != deviceStatusVariable) {
                moreNames.emplace(name);
            }
        }
        moreNames = readable(device, moreNames);
        member.moreStatusNames.assign(moreNames.begin(), moreNames.end());
        member.moreStatusPlan = moreNames.empty() ? decltype(member.moreStatusPlan){} : device.readPlan(moreNames);
        const auto tag = readable(device, {std::string(tagVariable)});
        member.tagPlan = tag.empty() ? decltype(member.tagPlan){} : device.readPlan(tag);
    }
    // The tag is read at every greeting. If the value is not a string, the previous tag is kept.
    device.read(member.tagPlan);
    if (const auto& tag = member.values->variable(std::string(tagVariable)).value; tag.holds<std::string>()) {
        member.tag = tag.get<std::string>();
    }
    const auto names = identityNames(*member.values, device.identity(), options_.language);
    const DeviceSeen seen{member.key,     member.tag,         gateway.plan.link.device,
                          member.address, names.manufacturer, names.deviceType};
    events_->tell([&](FleetEvents& sink) { sink.deviceSeen(seen, at()); });
    member.answering = true;
    member.backOff = milliseconds(0);
}

void Poller::statusPoll(Member& member) {
    auto& device = *member.device;
    auto& values = *member.values;
    const std::string statusName(deviceStatusVariable);
    // The bits of every reply count: a cold start is reported once.
    std::uint8_t status = 0;
    // Each transaction is read on its own, because every reply rewrites device_status. Example:
    // replies of 0x40 and then 0x00 give 0x40.
    for (const auto* transaction : member.statusPlan) {
        device.read({transaction});
        status |= byteOf(values, statusName);
    }
    std::vector<refhost::StatusValue> bits{{statusName, status}};
    // Extra status variables are read only when the device flags more status and such variables
    // exist. Only those the device gave are added.
    if ((status & moreStatusBit) != 0 && !member.moreStatusPlan.empty()) {
        device.read(member.moreStatusPlan);
        for (const auto& name : member.moreStatusNames) {
            if (device.gave(name)) {
                bits.push_back({name, byteOf(values, name)});
            }
        }
    }
    std::set<Alarm> alarms;
    for (const auto& bit : refhost::setStatusBits(values, bits, options_.language)) {
        // "Configuration changed" is what this poller takes in and resets, not an alarm.
        if (bit.variable != statusName || bit.mask != configurationChangedBit) {
            alarms.insert({bit.severity, bit.variable, bit.mask, bit.text});
        }
    }
    std::vector<Reading> readings;
    for (const auto name : measuredVariables) {
        const std::string variable(name);
        // A reading is kept only when the variable has a number and this poll actually returned
        // it.
        if (const auto number = values.variable(variable).value.number(); number && device.gave(variable)) {
            readings.push_back({variable, *number, member.formatter->unit(variable)});
        }
    }
    const auto time = at();
    // Within one event, new alarms are raised and vanished ones cleared by comparing against the
    // previous poll's set, then the values follow.
    events_->tell([&](FleetEvents& sink) {
        for (const auto& alarm : alarms) {
            if (!member.alarms.contains(alarm)) {
                sink.alarmRaised(member.key, alarm, time);
            }
        }
        for (const auto& alarm : member.alarms) {
            if (!alarms.contains(alarm)) {
                sink.alarmCleared(member.key, alarm, time);
            }
        }
        sink.valuesRead(member.key, readings, time);
    });
    // This poll's set becomes the baseline for the next one.
    member.alarms = std::move(alarms);
    ++statusPolls_;
    if ((status & configurationChangedBit) != 0) {
        upload(member);
    }
}

void Poller::checkConfiguration(Member& member) {
    const auto before = member.tag;
    member.device->read(member.tagPlan);
    const auto& tag = member.values->variable(std::string(tagVariable)).value;
    // The status byte is whatever the session holds after this read, which may come from an
    // earlier poll.
    const auto statusByte = byteOf(*member.values, std::string(deviceStatusVariable));
    // An upload happens when the tag string changed or the configuration-changed bit is set.
    if ((tag.holds<std::string>() && tag.get<std::string>() != before) || (statusByte & configurationChangedBit) != 0) {
        upload(member);
    }
}

void Poller::upload(Member& member) {
    auto& device = *member.device;
    // A device of another make answers the universal commands only: there is no configuration to read.
    if (!device.isDescribedDevice()) {
        member.uploaded = true;
        return;
    }
    // Reset before reading, so that a change made while the upload runs is seen at the next poll.
    if ((byteOf(*member.values, std::string(deviceStatusVariable)) & configurationChangedBit) != 0) {
        // Only the command's first transaction is used.
        const auto numbers = device.codec().transactionNumbers(commandResetConfigurationChanged);
        if (!numbers.empty()) {
            device.exchange(commandResetConfigurationChanged, numbers.front());
        }
    }
    const auto result = refhost::upload(component_, *member.values, device);
    const auto dataset = refhost::uploadedDataset(component_, *member.values, device.identity(), result);
    // The member's tag comes from the uploaded dataset, which is sent as JSON indented by 2 with a
    // trailing newline.
    member.tag = dataset.device.tag;
    const auto text = refhost::datasetJson(dataset).dump(2) + "\n";
    const auto time = at();
    events_->tell([&](FleetEvents& sink) { sink.configurationUploaded(member.key, member.tag, text, time); });
    member.uploaded = true;
    ++uploads_;
}

void Poller::fallSilent(Member& member, milliseconds now) {
    // A silent event is sent only on the change from answering to silent.
    if (member.answering) {
        events_->tell([&](FleetEvents& sink) { sink.deviceSilent(member.key, at()); });
    }
    member.answering = false;
    // The member's back-off doubles from the status period, and nextTry defers its next greeting
    // until then.
    member.backOff = doubled(member.backOff, plan_.poll.status, options_.longestBackOff);
    member.nextTry = now + member.backOff;
}

}  // namespace fleet
