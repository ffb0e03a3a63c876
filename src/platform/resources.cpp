/*
 * Finds a loaded module's resource table by calling the function the module exports under
 * moduleResourcesSymbol.
 */
#include "platform/resources.hpp"

#include <dlfcn.h>

#include <stdexcept>

namespace platform {

const ResourceTable& loadModuleResources(void* moduleHandle) {
    auto* symbol = dlsym(moduleHandle, moduleResourcesSymbol);
    if (symbol == nullptr) {
        throw std::runtime_error("the module carries no resources");
    }
    // Returns the table that function points to, as a reference and without copying it.
    return *reinterpret_cast<ModuleResourcesFn>(symbol)();
}

}  // namespace platform
