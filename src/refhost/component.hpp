// Loads a device-description component the way any host does: open the
// module, let it register its classes, find the classes by name in the
// class registry and create them through the module's class objects.
#pragma once

#include <string>

#include "host/data_model.hpp"
#include "platform/class_object.hpp"
#include "platform/resources.hpp"

namespace refhost {

class Component {
public:
    // Opens the module at `path`; throws std::runtime_error naming the path on failure.
    explicit Component(const std::string& path);
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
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
    std::string library_;  // the module's file name without extension: its class names start with it
    void* handle_ = nullptr;
    platform::DllGetClassObjectFn getClassObject_ = nullptr;
    platform::DllCanUnloadNowFn canUnloadNow_ = nullptr;
};

// The component next to the running program (the build puts them side by side).
std::string defaultComponentPath();

}  // namespace refhost
