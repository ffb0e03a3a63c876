// The process-wide class registry: an in-process stand-in for the system
// registry in which servers record their classes. It lives in the platform
// runtime library, so every module of the process sees the same entries.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/guid.hpp"

namespace platform {

struct ClassRegistration {
    Guid clsid;
    std::string progId;  // "Library.Class"
    Guid typeLibrary;
    std::string serverPath;  // full path of the module that serves the class
};

class ClassRegistry {
public:
    static ClassRegistry& instance();

    void registerClass(const ClassRegistration& entry);
    void unregisterClass(const Guid& clsid);
    [[nodiscard]] std::optional<ClassRegistration> find(const Guid& clsid) const;
    [[nodiscard]] std::optional<ClassRegistration> findByProgId(const std::string& progId) const;
    // The classes registered as served by the module at that full path.
    [[nodiscard]] std::vector<ClassRegistration> servedBy(const std::string& serverPath) const;

private:
    std::vector<ClassRegistration> entries_;
};

}  // namespace platform
