#include "refhost/status_severity.hpp"

#include <algorithm>
#include <array>
#include <bit>

#include "hart/bytes.hpp"
#include "refhost/display.hpp"
#include "refhost/texts.hpp"

namespace refhost {

namespace {

using S = Severity;

// clang-format off
constexpr std::array<StatusBitSeverity, 40> statusBitSeverities{{
    // Device status, in every reply. A malfunction makes the output unusable; a fixed current is the
    // output held on purpose (a loop test); limits exceeded mean the value is outside what the device
    // specifies; a configuration change, a restart and the pointer to command 48 are events, no fault.
    {"device_status", 0x80, S::failure},
    {"device_status", 0x40, S::information},
    {"device_status", 0x20, S::information},
    {"device_status", 0x10, S::information},
    {"device_status", 0x08, S::checkFunction},
    {"device_status", 0x04, S::outOfSpecification},
    {"device_status", 0x02, S::outOfSpecification},
    {"device_status", 0x01, S::outOfSpecification},
    // Group 1: memory, calibration data, firmware and the sensor itself. What makes the measurement
    // invalid is a failure; slope and zero point drifting out of range call for a calibration.
    {"xmtr_specific_status_0", 0x80, S::maintenanceRequired},
    {"xmtr_specific_status_0", 0x40, S::maintenanceRequired},
    {"xmtr_specific_status_0", 0x20, S::failure},
    {"xmtr_specific_status_0", 0x10, S::failure},
    {"xmtr_specific_status_0", 0x08, S::failure},
    {"xmtr_specific_status_0", 0x04, S::failure},
    {"xmtr_specific_status_0", 0x02, S::failure},
    {"xmtr_specific_status_0", 0x01, S::failure},
    // Group 2: a calibration that did not succeed (the device keeps measuring with the old one: it
    // needs doing again), and output limits configured the wrong way round.
    {"xmtr_specific_status_1", 0x80, S::outOfSpecification},
    {"xmtr_specific_status_1", 0x40, S::outOfSpecification},
    {"xmtr_specific_status_1", 0x20, S::maintenanceRequired},
    {"xmtr_specific_status_1", 0x10, S::maintenanceRequired},
    {"xmtr_specific_status_1", 0x08, S::maintenanceRequired},
    {"xmtr_specific_status_1", 0x04, S::maintenanceRequired},
    {"xmtr_specific_status_1", 0x02, S::maintenanceRequired},
    {"xmtr_specific_status_1", 0x01, S::maintenanceRequired},
    // Group 3: measured values and output currents beyond their ranges.
    {"xmtr_specific_status_2", 0x80, S::outOfSpecification},
    {"xmtr_specific_status_2", 0x40, S::outOfSpecification},
    {"xmtr_specific_status_2", 0x20, S::outOfSpecification},
    {"xmtr_specific_status_2", 0x10, S::outOfSpecification},
    {"xmtr_specific_status_2", 0x08, S::outOfSpecification},
    {"xmtr_specific_status_2", 0x04, S::outOfSpecification},
    {"xmtr_specific_status_2", 0x02, S::outOfSpecification},
    {"xmtr_specific_status_2", 0x01, S::outOfSpecification},
    // Group 4: limit contacts past their set values and output spans too small are deviations from
    // set values; a simulated current and the service function are work on the device, during which
    // its outputs do not follow the process.
    {"xmtr_specific_status_3", 0x80, S::checkFunction},
    {"xmtr_specific_status_3", 0x40, S::checkFunction},
    {"xmtr_specific_status_3", 0x20, S::outOfSpecification},
    {"xmtr_specific_status_3", 0x10, S::outOfSpecification},
    {"xmtr_specific_status_3", 0x08, S::outOfSpecification},
    {"xmtr_specific_status_3", 0x04, S::outOfSpecification},
    {"xmtr_specific_status_3", 0x02, S::outOfSpecification},
    {"xmtr_specific_status_3", 0x01, S::outOfSpecification},
}};
// clang-format on

// Each variable's rows together, one bit each, highest first: the order setStatusBits lists them in.
constexpr bool ordered() {
    for (std::size_t i = 1; i < statusBitSeverities.size(); ++i) {
        const auto& before = statusBitSeverities[i - 1];
        const auto& row = statusBitSeverities[i];
        if (row.variable == before.variable ? row.mask >= before.mask : row.mask != 0x80 || before.mask != 0x01) {
            return false;
        }
        if (std::popcount(row.mask) != 1) {
            return false;
        }
    }
    return true;
}
static_assert(ordered(), "status bit severities: each variable's eight bits together, highest first");

}  // namespace

std::string_view severityTitle(Severity severity) {
    switch (severity) {
        case Severity::failure:
            return "Failure";
        case Severity::checkFunction:
            return "Check function";
        case Severity::outOfSpecification:
            return "Out of specification";
        case Severity::maintenanceRequired:
            return "Maintenance required";
        case Severity::information:
            return "Information";
    }
    return "Failure";
}

std::string_view severityKey(Severity severity) {
    switch (severity) {
        case Severity::failure:
            return "failure";
        case Severity::checkFunction:
            return "check_function";
        case Severity::outOfSpecification:
            return "out_of_specification";
        case Severity::maintenanceRequired:
            return "maintenance_required";
        case Severity::information:
            return "information";
    }
    return "failure";
}

Severity severityOf(std::string_view variable, std::uint8_t mask) {
    const auto* row = std::find_if(statusBitSeverities.begin(), statusBitSeverities.end(), [&](const auto& candidate) {
        return candidate.variable == variable && candidate.mask == mask;
    });
    return row == statusBitSeverities.end() ? Severity::failure : row->severity;
}

const std::vector<std::string_view>& statusVariables() {
    static const std::vector<std::string_view> variables = [] {
        std::vector<std::string_view> names;
        for (const auto& row : statusBitSeverities) {
            if (names.empty() || names.back() != row.variable) {
                names.push_back(row.variable);
            }
        }
        return names;
    }();
    return variables;
}

std::vector<SetStatusBit> setStatusBits(Session& session, const std::vector<StatusValue>& values,
                                        std::string_view language) {
    std::vector<SetStatusBit> set;
    for (const auto& [name, bits] : values) {
        const auto described = session.describeVariable(name);
        for (std::uint8_t mask = 0x80; mask != 0; mask >>= 1U) {
            if ((bits & mask) == 0) {
                continue;
            }
            auto text = bitEntryText(*described, mask, language);
            if (text.empty()) {
                text = "bit " + hart::hexNumber(mask, 2) + " of " +
                       languageSection(described->label.value_or(name), language);
            }
            set.push_back({name, mask, severityOf(name, mask), std::move(text)});
        }
    }
    return set;
}

}  // namespace refhost
