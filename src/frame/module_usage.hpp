// Live objects and server locks of this module, read by DllCanUnloadNow.
#pragma once

#include <atomic>

#include "platform/unknown.hpp"

namespace frame {

class ModuleUsage {
public:
    static void acquire() { ++count(); }
    static void release() { --count(); }
    [[nodiscard]] static bool inUse() { return count() != 0; }

private:
    static std::atomic<long>& count() {
        static std::atomic<long> live{0};
        return live;
    }
};

// Base of the module's objects: counts references and keeps the module in use while alive.
template <class Derived>
class ModuleObject : public platform::RefCounted<Derived> {
public:
    ModuleObject() { ModuleUsage::acquire(); }
    ModuleObject(const ModuleObject&) = delete;
    ModuleObject& operator=(const ModuleObject&) = delete;
    ModuleObject(ModuleObject&&) = delete;
    ModuleObject& operator=(ModuleObject&&) = delete;
    ~ModuleObject() { ModuleUsage::release(); }
};

}  // namespace frame
