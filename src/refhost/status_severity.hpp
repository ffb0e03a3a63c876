// The device's status bits sorted by what they ask of a technician, in the
// four categories of the process-industry diagnostics recommendation (failure,
// check function, out of specification, maintenance required) and a fifth,
// information, for the bits that report an event rather than a problem.
// The texts of the bits are the description's entry texts, so they follow the
// chosen language; only the category is the host's own judgement.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "refhost/session.hpp"

namespace refhost {

enum class Severity : std::uint8_t { failure, checkFunction, outOfSpecification, maintenanceRequired, information };

// Every category, most urgent first: the order a screen lists them in.
inline constexpr std::array<Severity, 5> severities{Severity::failure, Severity::checkFunction,
                                                    Severity::outOfSpecification, Severity::maintenanceRequired,
                                                    Severity::information};

// "Failure", "Check function", ...
std::string_view severityTitle(Severity severity);
// "failure", "check_function", ...: the key in JSON output.
std::string_view severityKey(Severity severity);

struct StatusBitSeverity {
    std::string_view variable;
    std::uint8_t mask;
    Severity severity;
};

// The category of one bit of a status variable. A bit the table does not know is a failure: the host
// cannot tell that it is harmless, so it is shown where it is seen first.
Severity severityOf(std::string_view variable, std::uint8_t mask);

// The status variables the table covers, in the order their bits are listed: the device status every
// reply carries, then the transmitter-specific status of command 48.
const std::vector<std::string_view>& statusVariables();

struct SetStatusBit {
    std::string variable;
    std::uint8_t mask = 0;
    Severity severity = Severity::failure;
    std::string text;  // the entry text in the language, or "bit 0xNN of LABEL" for a bit with no entry
};

struct StatusValue {
    std::string variable;
    std::uint8_t bits = 0;
};

// The bits set in each value, highest bit first, value by value, with the texts of the session's
// description of the variable.
std::vector<SetStatusBit> setStatusBits(Session& session, const std::vector<StatusValue>& values,
                                        std::string_view language);

}  // namespace refhost
