// An optional log of the calls made on the reference host's model and objects:
// the writes, and the reads whose order another host may depend on (the
// generic item before the model's item collection, a transaction built before
// the command's list is read). Tests check orders with it (flags cleared
// before set, label before help). Off unless a test turns it on.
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
