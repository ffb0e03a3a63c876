// A host session and a simulated transmitter over the same component, the
// transmitter frozen so that every reading, and so every reply, is the same.
#pragma once

#include "refhost/component.hpp"
#include "refhost/session.hpp"
#include "sim/transmitter.hpp"

namespace bench {

struct FrozenTransmitter {
    FrozenTransmitter() : host(component), device(component, frozen()) {
        host.registerAll();
        host.describeRegisteredItems();
    }
    static sim::Options frozen() {
        sim::Options options;
        options.frozen = true;
        return options;
    }

    refhost::Component component{DD_COMPONENT_PATH};
    refhost::Session host;
    sim::Transmitter device;
};

}  // namespace bench
