/*
 * Loads a component module with dlopen, checks that it exports all four server entry points, runs
 * its registration and keeps the classes the registry then lists under the module's own path.
 * Objects are made later by matching a class name against those registrations and asking the
 * module for that class's factory. The destructor closes the module only when the module reports
 * that it can unload.
 */
#include "refhost/component.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "platform/class_registry.hpp"
#include "platform/module.hpp"
#include "refhost/bad_input.hpp"
#include "refhost/module_file.hpp"

namespace refhost {
namespace {

// Looks up an exported symbol and casts it to the entry-point type Fn; a missing symbol throws a
// runtime_error naming the path and the symbol, so an incomplete server fails at load instead of
// at its first call.
template <class Fn>
Fn requireExport(void* handle, const char* name, const std::string& path) {
    void* symbol = dlsym(handle, name);
    if (symbol == nullptr) {
        throw std::runtime_error(shownText(path) + " does not export " + name);
    }
    return reinterpret_cast<Fn>(symbol);
}

}  // namespace

Component::Component(const std::string& path) : path_(path) {
    const auto cannotLoad = [&](const std::string& why) {
        return std::runtime_error("cannot load component " + shownText(path) + ": " + why);
    };
    if (path.empty()) {
        throw cannotLoad("an empty path names no file");
    }
    if (const auto problem = sharedObjectProblem(path)) {
        throw cannotLoad(*problem);
    }
    // A full path: the loader searches the library path for a name without a slash.
    const auto fullPath = std::filesystem::absolute(path).lexically_normal().string();
    // RTLD_NOW resolves every undefined symbol at once, so a module with unresolved symbols fails
    // here rather than during a later call; RTLD_LOCAL keeps its symbols from being used to
    // resolve modules loaded afterwards.
    handle_ = dlopen(fullPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* why = dlerror();
        throw cannotLoad(why != nullptr ? why : "unknown error");
    }
    getClassObject_ = requireExport<platform::DllGetClassObjectFn>(handle_, "DllGetClassObject", path);
    canUnloadNow_ = requireExport<platform::DllCanUnloadNowFn>(handle_, "DllCanUnloadNow", path);
    // A server exports all four entry points, even those this host does not call.
    (void)requireExport<platform::DllUnregisterServerFn>(handle_, "DllUnregisterServer", path);
    const auto registerServer = requireExport<platform::DllRegisterServerFn>(handle_, "DllRegisterServer", path);
    // Registration must succeed before the registry is read below; any result other than ok aborts
    // the load.
    if (registerServer() != platform::HResult::ok) {
        throw std::runtime_error(path + ": DllRegisterServer failed");
    }
    // The module registers its classes under its own path, as the platform gives it.
    const auto modulePath = platform::modulePathOf(reinterpret_cast<const void*>(getClassObject_));
    classes_ = platform::ClassRegistry::instance().servedBy(modulePath);
}

Component::~Component() {
    // While the module reports that it cannot unload, the handle is left open and the module stays
    // loaded.
    if (canUnloadNow()) {
        dlclose(handle_);
    }
}

bool Component::canUnloadNow() const { return canUnloadNow_() == platform::HResult::ok; }

template <class Interface>
platform::ComPtr<Interface> Component::create(const std::string& className) const {
    // Matches by suffix, so "DDDataModel" matches a progId such as "X.DDDataModel"; when several
    // registrations match, the first in registry order wins.
    const auto suffix = "." + className;
    const auto entry = std::find_if(classes_.begin(), classes_.end(),
                                    [&](const auto& registered) { return registered.progId.ends_with(suffix); });
    if (entry == classes_.end()) {
        std::string registered;
        for (const auto& known : classes_) {
            registered += (registered.empty() ? "" : ", ") + known.progId;
        }
        throw std::runtime_error(path_ + " registers no class " + className + " (it registers " +
                                 (registered.empty() ? std::string("none") : registered) + ")");
    }
    const auto& progId = entry->progId;
    void* factoryPointer = nullptr;
    if (getClassObject_(entry->clsid, platform::IClassFactory::iid, &factoryPointer) != platform::HResult::ok) {
        throw std::runtime_error(path_ + " has no class object for " + progId);
    }
    const auto factory =
        platform::ComPtr<platform::IClassFactory>::adopt(static_cast<platform::IClassFactory*>(factoryPointer));
    auto object = platform::ComPtr<Interface>::adopt(static_cast<Interface*>(factory->CreateInstance(Interface::iid)));
    // A null result from CreateInstance means the class does not provide Interface::iid.
    if (!object) {
        throw std::runtime_error(progId + " does not implement the expected interface");
    }
    return object;
}

platform::ComPtr<host::IDDDataModel> Component::newDataModel() const {
    return create<host::IDDDataModel>("DDDataModel");
}

platform::ComPtr<host::IKernelInformation> Component::newKernelInformation() const {
    return create<host::IKernelInformation>("KernelInformation");
}

const platform::ResourceTable& Component::resources() const { return platform::loadModuleResources(handle_); }

std::string defaultComponentPath() {
    const auto self = std::filesystem::read_symlink("/proc/self/exe");
    // The build names the component it puts next to ddhost.
    return (self.parent_path() / DD_COMPONENT_FILE_NAME).string();
}

}  // namespace refhost
