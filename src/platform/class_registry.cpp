/*
 * Keeps the process's class registrations in one vector behind a function-local static, so every
 * caller of instance() works on the same list. Registering replaces any entry with the same class
 * id. Lookups scan the vector in order and return copies, so a result a caller holds does not
 * change when the registry later does.
 */
#include "platform/class_registry.hpp"

#include <algorithm>
#include <iterator>

namespace platform {

ClassRegistry& ClassRegistry::instance() {
    static ClassRegistry registry;
    return registry;
}

void ClassRegistry::registerClass(const ClassRegistration& entry) {
    // Dropping the earlier entry first keeps at most one entry per class id; otherwise find would
    // go on returning the older entry, which sits ahead of the new one.
    unregisterClass(entry.clsid);
    entries_.push_back(entry);
}

void ClassRegistry::unregisterClass(const Guid& clsid) {
    std::erase_if(entries_, [&](const ClassRegistration& e) { return e.clsid == clsid; });
}

std::optional<ClassRegistration> ClassRegistry::find(const Guid& clsid) const {
    const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.clsid == clsid; });
    return it == entries_.end() ? std::nullopt : std::optional(*it);
}

std::optional<ClassRegistration> ClassRegistry::findByProgId(const std::string& progId) const {
    // Progids are not kept unique: when two classes share one, the earliest registered entry that
    // is still present wins.
    const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.progId == progId; });
    return it == entries_.end() ? std::nullopt : std::optional(*it);
}

std::vector<ClassRegistration> ClassRegistry::servedBy(const std::string& serverPath) const {
    std::vector<ClassRegistration> served;
    std::copy_if(entries_.begin(), entries_.end(), std::back_inserter(served),
                 [&](const auto& e) { return e.serverPath == serverPath; });
    return served;
}

}  // namespace platform
