#include "config/download_changes.hpp"

#include <set>

#include "refhost/describe.hpp"
#include "refhost/relations.hpp"

namespace refhost {

std::vector<std::string> leaveOutUnchanged(Session& session, DownloadPlan& plan,
                                           const std::map<std::string, Variant>& device) {
    std::set<std::string> planned;
    std::set<std::string> differing;
    for (const auto& [name, value] : plan.values) {
        planned.insert(name);
        const auto held = device.find(name);
        // Compared as a file holds them, so that a value that is no number ("NaN") equals itself.
        if (held == device.end() || toJson(held->second) != toJson(value)) {
            differing.insert(name);
        }
    }
    // What a write may change on the device is written too, and so on until nothing more is.
    for (auto grown = true; grown;) {
        grown = false;
        for (const auto& name : refreshedByWriting(session, differing)) {
            if (planned.contains(name) && differing.insert(name).second) {
                grown = true;
            }
        }
    }
    std::vector<std::string> unchanged;
    std::erase_if(plan.values, [&](const auto& entry) {
        if (differing.contains(entry.first)) {
            return false;
        }
        unchanged.push_back(entry.first);
        return true;
    });
    return unchanged;
}

}  // namespace refhost
