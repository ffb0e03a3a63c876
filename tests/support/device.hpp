// The component loaded into a fresh reference-host session, every item
// registered and the item arrays and collections described, as ddhost does.
#pragma once

#include "refhost/component.hpp"
#include "refhost/session.hpp"
#include "support/paths.hpp"

namespace support {

struct LoadedDevice {
    explicit LoadedDevice(refhost::CallLogPtr log = nullptr) : session(component, std::move(log)) {
        session.registerAll();
        session.describeRegisteredItems();
    }

    host::IDDDataModel& dataModel() { return session.dataModel(); }

    refhost::Component component{componentPath};
    refhost::Session session;
};

}  // namespace support
