// Loads a device-description component the way any host does: open the
// module, let it register its classes, find the classes by name among those
// the registry lists as served by the module, and create them through the
// module's class objects. The classes are found by the names the module
// registers, not by its file name, so a copy under another name works too.
#pragma once

#include <string>
#include <vector>

#include "host/data_model.hpp"
#include "platform/class_object.hpp"
#include "platform/class_registry.hpp"
#include "platform/resources.hpp"

namespace refhost {

class Component {
public:
    // Opens the module file at `path` (a path, never searched for on the
    // library path) after checking that it is a complete shared object;
    // throws std::runtime_error naming the path on failure.
    explicit Component(const std::string& path);
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    Component(Component&&) = delete;
    Component& operator=(Component&&) = delete;
    ~Component();

    [[nodiscard]] platform::ComPtr<host::IDDDataModel> newDataModel() const;
    [[nodiscard]] platform::ComPtr<host::IKernelInformation> newKernelInformation() const;
    [[nodiscard]] const platform::ResourceTable& resources() const;
    [[nodiscard]] const std::string& path() const { return path_; }
    [[nodiscard]] bool canUnloadNow() const;

private:
    template <class Interface>
    platform::ComPtr<Interface> create(const std::string& className) const;

    std::string path_;
    std::vector<platform::ClassRegistration> classes_;  // what the module registered
    void* handle_ = nullptr;
    platform::DllGetClassObjectFn getClassObject_ = nullptr;
    platform::DllCanUnloadNowFn canUnloadNow_ = nullptr;
};

// The component next to the running program (the build puts them side by side).
std::string defaultComponentPath();

}  // namespace refhost
