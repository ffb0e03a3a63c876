#include "platform/module.hpp"

#include <dlfcn.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace platform {
namespace {

// The file mapped at `address`, as the kernel names it in /proc/self/maps:
// a full path, whatever path the module was opened by.
std::string mappedFileAt(const void* address) {
    const auto wanted = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        std::istringstream fields(line);
        std::uintptr_t start = 0;
        std::uintptr_t end = 0;
        char dash = 0;
        std::string permissions;
        std::string offset;
        std::string device;
        std::string inode;
        fields >> std::hex >> start >> dash >> end >> permissions >> offset >> device >> inode >> std::ws;
        std::string path;
        std::getline(fields, path);
        if (fields && start <= wanted && wanted < end && path.starts_with('/')) {
            return path;
        }
    }
    return "";
}

}  // namespace

std::string modulePathOf(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) {
        throw std::runtime_error("the module's own path is not available");
    }
    const std::filesystem::path opened(info.dli_fname);
    if (opened.is_absolute()) {
        return opened.lexically_normal().string();
    }
    // Opened by a relative path: the loader keeps that path, which stops being
    // right when the working folder changes.
    auto mapped = mappedFileAt(address);
    if (mapped.empty()) {
        throw std::runtime_error("the full path of module " + opened.string() + " is not available");
    }
    return mapped;
}

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace platform
