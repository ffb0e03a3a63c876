// An optional log of the writes made on the reference host's objects, so that
// a test can check the order of writes (flags cleared before set, label
// before help). Off unless a test turns it on.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace refhost {

struct CallLog {
    bool enabled = false;
    std::vector<std::string> calls;

    void record(std::string call) {
        if (enabled) {
            calls.push_back(std::move(call));
        }
    }
};

using CallLogPtr = std::shared_ptr<CallLog>;

}  // namespace refhost
