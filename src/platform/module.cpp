#include "platform/module.hpp"

#include <dlfcn.h>

#include <stdexcept>

namespace platform {

std::string modulePathOf(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) {
        throw std::runtime_error("the module's own path is not available");
    }
    return info.dli_fname;
}

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace platform
