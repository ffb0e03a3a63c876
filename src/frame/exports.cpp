// The four entry points of the in-process server, and the resource table.
#include <string>

#include "frame/class_ids.hpp"
#include "frame/dd_data_model.hpp"
#include "frame/kernel_information.hpp"
#include "frame/module_usage.hpp"
#include "frame/resources.hpp"
#include "platform/class_object.hpp"
#include "platform/class_registry.hpp"
#include "platform/module.hpp"

namespace frame {
namespace {

// A factory for one creatable class. CreateInstance calls `create` and asks the new object for the
// requested interface, while LockServer moves the module's use count so that DllCanUnloadNow
// answers false while a lock is held.
template <class Create>
class ClassFactory final : public platform::IClassFactory, public ModuleObject<ClassFactory<Create>> {
public:
    explicit ClassFactory(Create create) : create_(create) {}

    void* QueryInterface(const platform::Guid& interfaceId) override {
        if (interfaceId == platform::IClassFactory::iid || interfaceId == platform::iidUnknown) {
            AddRef();
            return static_cast<platform::IClassFactory*>(this);
        }
        return nullptr;
    }
    std::uint32_t AddRef() override { return this->addRefImpl(); }
    std::uint32_t Release() override { return this->releaseImpl(); }

    void* CreateInstance(const platform::Guid& interfaceId) override {
        const auto object = create_();
        // An interface the object does not support makes QueryInterface return null, and
        // CreateInstance passes that null on as its result.
        return object->QueryInterface(interfaceId);
    }
    void LockServer(bool lock) override {
        // Locks and unlocks move the same count as live objects, so a held lock keeps the module
        // in use even with no object alive.
        if (lock) {
            ModuleUsage::acquire();
        } else {
            ModuleUsage::release();
        }
    }

private:
    Create create_;
};

template <class Create>
void* newClassFactory(Create create, const platform::Guid& iid) {
    const platform::ComPtr<platform::IClassFactory> factory(new ClassFactory<Create>(create));
    // The interface asked for holds its own reference when `factory` lets go of
    // its one; the analyser does not follow reference counts.
    return factory->QueryInterface(iid);  // NOLINT(clang-analyzer-cplusplus.NewDelete)
}

// The path of this module's file, found from the address of moduleResources, a function that lives
// inside the module.
std::string modulePath() { return platform::modulePathOf(reinterpret_cast<const void*>(&moduleResources)); }

}  // namespace
}  // namespace frame

extern "C" {

__attribute__((visibility("default"))) platform::HResult DllGetClassObject(const platform::Guid& clsid,
                                                                           const platform::Guid& iid, void** out) {
    // A null `out` is refused before anything is written; otherwise `out` is cleared first, so
    // every later failure leaves it null.
    if (out == nullptr) {
        return platform::HResult::invalidArgument;
    }
    *out = nullptr;
    // Only the two class identifiers of class_ids.hpp are served, and the new factory is asked for
    // `iid` right away.
    if (clsid == frame::ddDataModelClassId) {
        *out = frame::newClassFactory(&frame::newDDDataModel, iid);
    } else if (clsid == frame::kernelInformationClassId) {
        *out = frame::newClassFactory(&frame::newKernelInformation, iid);
    } else {
        return platform::HResult::classNotAvailable;
    }
    // A null result means the factory does not offer `iid`, which is reported as noInterface.
    return *out == nullptr ? platform::HResult::noInterface : platform::HResult::ok;
}

__attribute__((visibility("default"))) platform::HResult DllCanUnloadNow() {
    // falseResult tells the caller the module must stay loaded while any object or server lock is
    // still counted.
    return frame::ModuleUsage::inUse() ? platform::HResult::falseResult : platform::HResult::ok;
}

__attribute__((visibility("default"))) platform::HResult DllRegisterServer() {
    auto& registry = platform::ClassRegistry::instance();
    const auto path = frame::modulePath();
    // Both classes are registered with this module's path and the shared library identifier.
    registry.registerClass(
        {frame::kernelInformationClassId, std::string(frame::kernelInformationProgId), frame::libraryId, path});
    registry.registerClass({frame::ddDataModelClassId, std::string(frame::ddDataModelProgId), frame::libraryId, path});
    return platform::HResult::ok;
}

__attribute__((visibility("default"))) platform::HResult DllUnregisterServer() {
    auto& registry = platform::ClassRegistry::instance();
    registry.unregisterClass(frame::kernelInformationClassId);
    registry.unregisterClass(frame::ddDataModelClassId);
    return platform::HResult::ok;
}

// Returns the table that moduleResources builds once, on first use.
__attribute__((visibility("default"))) const platform::ResourceTable* PlatformModuleResources() {
    return &frame::moduleResources();
}

}  // extern "C"
