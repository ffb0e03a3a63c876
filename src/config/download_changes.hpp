// A download that writes only what differs: the planned values the device
// holds already stay out of the plan, unless writing another planned value may
// change them (a selector before what it selects, a mode before its settings).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "config/download.hpp"

namespace refhost {

// Takes out of `plan` every value that `device` (the device's values, read
// before anything is written) holds as the dataset has it and that no value
// still to be written refreshes; returns their names in the plan's order. A
// value the device did not give counts as different. `session` is the one
// the plan was made on.
std::vector<std::string> leaveOutUnchanged(Session& session, DownloadPlan& plan,
                                           const std::map<std::string, Variant>& device);

}  // namespace refhost
