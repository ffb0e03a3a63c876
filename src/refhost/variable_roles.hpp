// What the description's own attributes say a variable is, where the host
// treats it apart from the rest of a configuration.
#pragma once

#include <string>

#include "refhost/session.hpp"

namespace refhost {

// A value that changes while the device runs (a measured value, a status
// byte): its class is DYNAMIC. Two backups of an unchanged device differ in
// it, so a comparison of configurations leaves it out.
bool isDynamic(Session& session, const std::string& name);

// Writing it makes the device act rather than keep a setting: the description
// runs a method after its write (a reset selector, the operating mode). A
// dataset never sends one by a plain write; only the download's own hooks may
// (the operating mode, after asking).
bool startsAnAction(Session& session, const std::string& name);

}  // namespace refhost
