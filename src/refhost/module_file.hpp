// A look at a module file before the dynamic loader maps it: the loader
// trusts the file, and a truncated copy makes it fault while mapping
// (SIGBUS) instead of failing.
#pragma once

#include <optional>
#include <string>

namespace refhost {

// Why the file at `path` is no ELF shared object whose program headers and
// loadable segments all lie inside the file, or nothing when it is one.
std::optional<std::string> sharedObjectProblem(const std::string& path);

}  // namespace refhost
