// Class objects: what DllGetClassObject hands out for a creatable class.
#pragma once

#include "platform/unknown.hpp"

namespace platform {

class IClassFactory : public IUnknown {
public:
    static constexpr Guid iid{0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

    // Creates a new instance and returns a counted reference to interface `iid`, or nullptr.
    virtual void* CreateInstance(const Guid& interfaceId) = 0;
    virtual void LockServer(bool lock) = 0;

protected:
    ~IClassFactory() = default;
};

constexpr Guid iidUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Result codes of the four exports.
enum class HResult : std::int32_t {
    ok = 0,
    falseResult = 1,
    classNotAvailable = static_cast<std::int32_t>(0x80040111),
    noInterface = static_cast<std::int32_t>(0x80004002),
    invalidArgument = static_cast<std::int32_t>(0x80070057),
};

// The four entry points every in-process server exports with C linkage.
using DllGetClassObjectFn = HResult (*)(const Guid& clsid, const Guid& iid, void** out);
using DllCanUnloadNowFn = HResult (*)();
using DllRegisterServerFn = HResult (*)();
using DllUnregisterServerFn = HResult (*)();

}  // namespace platform
