// The path of the loaded module that contains a given address.
#pragma once

#include <string>

namespace platform {

// Full path of the shared object (or executable) that holds `address`, also
// when the module was opened by a relative path.
std::string modulePathOf(const void* address);

// The folder part of a module path: no trailing separator, except that the
// root keeps its separator ("/lib/x.so" -> "/lib", "/x.so" -> "/").
std::string folderOf(const std::string& path);

}  // namespace platform
