// The refresh and unit relations as the host uses them: which variables to
// read again after a write, and which variable holds another's unit.
#pragma once

#include <map>
#include <set>
#include <string>

#include "refhost/session.hpp"

namespace refhost {

// Variable -> the variable that holds its unit.
std::map<std::string, std::string> unitVariables(Session& session);

// What the device may have changed when the written variables were written:
// the refresh items of every refresh relation that one of them triggers, and
// the variables whose unit one of them holds.
std::set<std::string> refreshedByWriting(Session& session, const std::set<std::string>& written);

}  // namespace refhost
