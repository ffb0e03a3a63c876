// A clock that moves only when a test moves it or when the host waits on it:
// the simulator reads its time, the host's waits move it on and are kept.
#pragma once

#include <chrono>
#include <vector>

#include "refhost/clock.hpp"
#include "sim/transmitter.hpp"

namespace support {

struct ManualClock {
    std::chrono::milliseconds now{0};
    std::vector<std::chrono::milliseconds> waits;  // the host's, in order

    sim::Clock clock() {
        return [this] { return now; };
    }
    refhost::Clock hostClock() {
        return {[this] { return now; },
                [this](std::chrono::milliseconds duration) {
                    waits.push_back(duration);
                    now += duration;
                }};
    }
};

}  // namespace support
